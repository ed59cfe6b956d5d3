// Input files: opening, reading and closing are each platform's own. Each
// says what happened; the road decides what follows.
#ifndef IDSCAN_PLATFORM_INPUT_H_
#define IDSCAN_PLATFORM_INPUT_H_

#include <stddef.h>

#include "outcome.h"

struct Input {
  int fd;
};

// Opens an existing file for raw byte reading: kDone, kNoFile or
// kCutShort. The path is WTF-8 on Windows (utf16-win32.h) and raw bytes
// elsewhere.
Outcome open_input(const char *path, Input *in);

// Whether open_input would open `path` as a file to scan (kDone or
// kNoFile), found out without reading it or waiting on it (a FIFO with no
// writer, a terminal).
Outcome try_input(const char *path);

// Reads at most `size` bytes, taking what is there, and sets *got to how
// many it read: kDone with at least one byte; kEnded; kNoFile for a
// directory, which opens but tells at its first read; kCutShort.
Outcome read_input(Input *in, unsigned char *buf, size_t size, size_t *got);

void close_input(const Input *in);

#endif  // IDSCAN_PLATFORM_INPUT_H_
