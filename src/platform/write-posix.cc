#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "open_line.h"
#include "write.h"

bool is_terminal(int fd) { return isatty(fd) == 1; }

size_t ready_output(int fd, OutputKind) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
    return PIPE_BUF;
  return SIZE_MAX;
}

// A write that a signal cuts short returns a part, or fails with EINTR;
// either way the caller hears of it, since the signal may be an interrupt
// and the output one that has stopped taking more.
Outcome write_some(int fd, const unsigned char *p, size_t n, size_t *done) {
  *done = 0;
  while (*done < n) {
    const ssize_t wrote = write(fd, p + *done, n - *done);
    if (wrote > 0) {
      *done += static_cast<size_t>(wrote);
      if (*done < n) {
        note_last_byte(fd, p[*done - 1]);
        return kCutShort;
      }
    } else if (wrote == 0) {
      break;  // nothing taken and no error: give up on it
    } else if (errno == EPIPE) {
      return kReaderGone;
    } else if (errno == EINTR) {
      return kCutShort;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking output that is full: wait in poll until it takes
      // more, or a signal cuts the wait short, as it does a write.
      struct pollfd out = {fd, POLLOUT, 0};
      if (poll(&out, 1, -1) < 0 && errno == EINTR)
        return kCutShort;
    } else {
      break;  // a full disk, the file size limit: ignored
    }
  }
  *done = n;
  if (n > 0)
    note_last_byte(fd, p[n - 1]);
  return kDone;
}

void end_open_lines() {
  for (int fd = 1; fd <= 2; fd++) {
    struct pollfd out = {fd, POLLOUT, 0};
    if (line_open(fd) && poll(&out, 1, 0) == 1 &&
        (out.revents & POLLOUT) != 0 && write(fd, "\n", 1) == 1)
      note_last_byte(fd, '\n');
  }
}
