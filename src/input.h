// Input files: opening, reading and closing are each platform's own.
#ifndef IDSCAN_INPUT_H_
#define IDSCAN_INPUT_H_

#include <stddef.h>

struct Input {
  int fd;
  // It opened, but is no file to scan: a directory, told by its first read.
  bool not_a_file;
};

// Opens an existing file for raw byte reading. Returns false if it cannot be
// opened. The path is UTF-8 on Windows and raw bytes elsewhere.
bool open_input(const char *path, Input *in);

// Whether open_input would open `path` as a file to scan, found out without
// reading it or waiting on it (a FIFO with no writer, a terminal).
bool input_openable(const char *path);

// Reads at most `size` bytes, taking what is there: returns the count, 0 at
// end of input, or -1 on a read error, which for a directory also sets
// in->not_a_file.
ptrdiff_t read_input(Input *in, unsigned char *buf, size_t size);

void close_input(const Input *in);

#endif  // IDSCAN_INPUT_H_
