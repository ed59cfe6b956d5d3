#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "output.h"

bool is_terminal(int fd) { return isatty(fd) == 1; }

bool write_all(int fd, const unsigned char *p, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, p, n);
    if (done > 0) {
      p += done;
      n -= static_cast<size_t>(done);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking output that is full: wait until it takes more.
      struct pollfd out = {fd, POLLOUT, 0};
      poll(&out, 1, -1);
    } else if (errno == EPIPE) {
      return false;
    } else if (errno != EINTR) {
      return true;  // a full disk, the file size limit: ignored
    }
  }
  return true;
}

void write_diagnostic(Sink *err, const char *path) {
  sink_diagnostic(err, path);
}
