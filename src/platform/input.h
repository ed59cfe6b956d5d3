// Input files: opening, reading and closing are each platform's own. Each
// says what happened; the road decides what follows.
#ifndef IDSCAN_PLATFORM_INPUT_H_
#define IDSCAN_PLATFORM_INPUT_H_

#include <stddef.h>

struct Input {
  int fd;
};

enum OpenOutcome {
  kOpened,
  kNotOpened,     // missing, unreadable, ...: no file to scan
  kOpenCutShort,  // a signal (an interrupt?) came while the open waited
};

// Opens an existing file for raw byte reading. The path is UTF-8 on
// Windows and raw bytes elsewhere.
OpenOutcome open_input(const char *path, Input *in);

// Whether open_input would open `path` as a file to scan, found out without
// reading it or waiting on it (a FIFO with no writer, a terminal).
bool input_openable(const char *path);

enum ReadOutcome {
  kData,
  kEndOfInput,
  kReadError,     // ends the file's scan as its end does
  kIsDirectory,   // it opened, but is a directory: told by its first read
  kReadCutShort,  // a signal (an interrupt?) came while the read waited
};

// Reads at most `size` bytes, taking what is there, and sets *got to how
// many it read.
ReadOutcome read_input(Input *in, unsigned char *buf, size_t size, size_t *got);

void close_input(const Input *in);

#endif  // IDSCAN_PLATFORM_INPUT_H_
