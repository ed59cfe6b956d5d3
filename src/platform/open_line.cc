#include "open_line.h"

#include <signal.h>

#include "write.h"

// Standard input, output and error: bit fd is set while a line is open
// there. One word, not an array, so that a stream number out of range can
// reach no memory.
const int kStreams = 3;
static volatile sig_atomic_t open_lines;

void note_last_byte(int fd, unsigned char last) {
  if (fd < 0 || fd >= kStreams)
    return;
  const sig_atomic_t bit = 1 << fd;
  open_lines = last != '\n' ? open_lines | bit : open_lines & ~bit;
}

bool line_open(int fd) {
  return fd >= 0 && fd < kStreams && ((open_lines >> fd) & 1) != 0;
}
