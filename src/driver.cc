#include "driver.h"

#include "input.h"
#include "output.h"
#include "scanner.h"

// Report lines gather here until a file is done or the buffer is full.
static Sink out;
const int kStandardOutput = 1;

int run_driver(int argc, char **argv) {
  sink_open(&out, kStandardOutput);
  // Every argument is a path, even one that looks like an option.
  for (int i = 1; i < argc; i++) {
    Input in;
    bool opened = open_input(argv[i], &in);
    if (opened) {
      opened = scan_stream(&in, &out);
      close_input(&in);
    }
    if (!opened)
      write_diagnostic(argv[i]);
  }
  return 0;
}
