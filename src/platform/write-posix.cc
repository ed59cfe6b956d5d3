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
  const ssize_t wrote = n > 0 ? write(fd, p, n) : 0;
  if (wrote > 0) {
    *done = static_cast<size_t>(wrote);
    note_last_byte(fd, p[*done - 1]);
    return *done < n ? kCutShort : kDone;
  }
  if (wrote < 0 && errno == EPIPE)
    return kReaderGone;
  if (wrote < 0 && errno == EINTR)
    return kCutShort;
  if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    // A non-blocking output that is full: wait in poll until it takes
    // more or a signal cuts the wait short. Either way the caller looks
    // for an interrupt before the next write: an interrupt's handler has
    // run by the time poll returns, even where the output became ready.
    struct pollfd out = {fd, POLLOUT, 0};
    poll(&out, 1, -1);
    return kCutShort;
  }
  // Nothing taken and no error, a full disk, the file size limit: ignored.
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
