#include "driver.h"

#include "interrupt.h"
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
    scan_path(argv[i], &out, &err);
    if (interrupted())
      end_by_interrupt();
  }
  return 0;
}
