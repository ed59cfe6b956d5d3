// The command-line driver, shared by every platform's entry point.
#ifndef IDSCAN_DRIVER_H_
#define IDSCAN_DRIVER_H_

// Scans each argument after the program name as a file path, in order, and
// reports those that cannot be opened. Always returns exit status 0.
int run_driver(int argc, char **argv);

#endif  // IDSCAN_DRIVER_H_
