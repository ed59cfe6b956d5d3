#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "interrupt.h"
#include "output.h"

bool is_terminal(int fd) { return isatty(fd) == 1; }

size_t open_output(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
    return PIPE_BUF;
  return SIZE_MAX;
}

bool write_all(int fd, const unsigned char *p, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, p, n);
    if (done > 0) {
      p += done;
      n -= static_cast<size_t>(done);
    } else if (done == 0) {
      return true;  // nothing taken and no error: give up on it
    } else if (errno == EPIPE || interrupted()) {
      // The reader has gone; or an interrupt came, perhaps because the
      // reader has stopped, and the process must be able to end.
      return false;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking output that is full: wait until it takes more.
      struct pollfd out = {fd, POLLOUT, 0};
      poll(&out, 1, -1);
    } else if (errno != EINTR) {
      return true;  // a full disk, the file size limit: ignored
    }
  }
  return true;
}

void write_diagnostic(Sink *err, const char *path) {
  sink_diagnostic(err, path);
}
