#include "open_line.h"

#include <signal.h>

#include "write.h"

// Standard input, output and error; read from a signal handler or the
// interrupt's thread.
const int kStreams = 3;
static volatile sig_atomic_t open_line[kStreams];

void note_last_byte(int fd, unsigned char last) {
  if (fd >= 0 && fd < kStreams)
    open_line[fd] = last != '\n';
}

bool line_open(int fd) {
  return fd >= 0 && fd < kStreams && open_line[fd] != 0;
}
