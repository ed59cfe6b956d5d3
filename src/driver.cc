#include "driver.h"

#include "scanner.h"

int run_driver(int argc, char **argv) {
  start_run();
  Course course = kNextPath;
  // Every argument is a path, even one that looks like an option.
  for (int i = 1; i < argc && course != kEndRun; i++)
    course = scan_path(argv[i], course);
  return end_run(course);
}
