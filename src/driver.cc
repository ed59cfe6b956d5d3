#include "driver.h"

#include <stdio.h>

#include "open_input.h"
#include "scanner.h"

int run_driver(int argc, char **argv) {
  // Every argument is a path, even one that looks like an option.
  for (int i = 1; i < argc; i++) {
    FILE *in = open_input(argv[i]);
    if (in == nullptr) {
      fprintf(stderr, "could not open %s\n", argv[i]);
      continue;
    }
    scan_stream(in, stdout);
    fclose(in);
  }
  return 0;
}
