#include "driver.h"

#include "input.h"
#include "output.h"
#include "scanner.h"

// Report lines gather here until a file is done or the buffer is full;
// diagnostics go out one whole line at a time.
static Sink out;
static Sink err;
const int kStandardOutput = 1;
const int kStandardError = 2;

int run_driver(int argc, char **argv) {
  sink_open(&out, kStandardOutput);
  sink_open(&err, kStandardError);
  // Every argument is a path, even one that looks like an option.
  for (int i = 1; i < argc; i++) {
    Input in;
    bool opened = open_input(argv[i], &in);
    if (opened) {
      opened = scan_stream(&in, &out);
      close_input(&in);
    }
    if (!opened)
      write_diagnostic(&err, argv[i]);
  }
  return 0;
}
