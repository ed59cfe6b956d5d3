// Input files: opening, reading and closing are each platform's own.
#ifndef IDSCAN_INPUT_H_
#define IDSCAN_INPUT_H_

#include <stddef.h>

struct Input {
  int fd;
  // Not a regular file (a pipe, FIFO, terminal or device): its data is
  // scanned as it arrives, and what each read completes goes out at once.
  bool arrives;
};

// Opens an existing file for raw byte reading. Returns false if it cannot be
// opened or is not something that can be read as a file, such as a
// directory. The path is UTF-8 on Windows and raw bytes elsewhere.
bool open_input(const char *path, Input *in);

// Reads at most `size` bytes, taking what is there: returns the count, 0 at
// end of input, or a negative value on a read error.
ptrdiff_t read_input(const Input *in, unsigned char *buf, size_t size);

void close_input(const Input *in);

#endif  // IDSCAN_INPUT_H_
