// Input files: opening, reading and closing are each platform's own.
#ifndef IDSCAN_INPUT_H_
#define IDSCAN_INPUT_H_

#include <stddef.h>

struct Input {
  int fd;
};

// Opens an existing file for raw byte reading. Returns false if it cannot be
// opened. The path is UTF-8 on Windows and raw bytes elsewhere.
bool open_input(const char *path, Input *in);

// read_input's result for something that opened but holds no bytes to
// scan, such as a directory.
const ptrdiff_t kNotAFile = -2;

// Reads at most `size` bytes, taking what is there: returns the count, 0 at
// end of input, kNotAFile, or -1 on a read error.
ptrdiff_t read_input(const Input *in, unsigned char *buf, size_t size);

void close_input(const Input *in);

#endif  // IDSCAN_INPUT_H_
