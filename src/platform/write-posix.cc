#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "interrupt.h"
#include "open_line.h"
#include "wait-posix.h"
#include "write.h"

// How a write to each standard stream may wait: never (a file, a disk);
// in the write itself (a pipe, a FIFO, a terminal, a device), so that it
// is only made once the output is seen to take something; or not at all,
// where the output is non-blocking and refuses what it cannot take, or a
// socket, which is sent to without waiting (MSG_DONTWAIT) whatever its
// mode, since a socket that poll finds ready may take only part of a
// write.
enum WriteWait { kNeverWaits, kWaitsInWrite, kRefusesWhenFull, kSocket };
const int kStreams = 3;
static WriteWait write_waits[kStreams];
// Once an interrupt has come, no signal cuts a write short, so into a pipe
// or a FIFO a write holds at most what a pipe that poll finds ready is
// sure to take without waiting: PIPE_BUF, a page on Linux.
static bool into_pipe[kStreams];

bool is_terminal(int fd) { return isatty(fd) == 1; }

static WriteWait how_writes_wait(int fd, const struct stat &st) {
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))
    return kNeverWaits;
  if (S_ISSOCK(st.st_mode))
    return kSocket;
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_NONBLOCK) != 0 ? kRefusesWhenFull
                                                  : kWaitsInWrite;
}

size_t ready_output(int fd, OutputKind) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return SIZE_MAX;
  if (fd >= 0 && fd < kStreams) {
    write_waits[fd] = how_writes_wait(fd, st);
    into_pipe[fd] = S_ISFIFO(st.st_mode);
  }
  return S_ISFIFO(st.st_mode) ? PIPE_BUF : SIZE_MAX;
}

static WriteWait write_wait(int fd) {
  return fd >= 0 && fd < kStreams ? write_waits[fd] : kNeverWaits;
}

// How much of n bytes one write to `fd` holds.
static size_t write_size(int fd, size_t n) {
  const bool capped = interrupted() && fd >= 0 && fd < kStreams &&
                      into_pipe[fd] && n > PIPE_BUF;
  return capped ? PIPE_BUF : n;
}

// Whether a write to `fd` would go ahead without waiting for room: it
// takes some now, or fails at once (its reader has gone).
static bool takes_now(int fd) {
  struct pollfd out = {fd, POLLOUT, 0};
  return poll(&out, 1, 0) != 0;
}

// A write that a signal cuts short returns a part, or fails with EINTR;
// either way the caller hears of it, since the signal may be an interrupt
// and the output one that has stopped taking more. An output with no room
// is waited for in wait_for, never in the write, so that an interrupt
// that came just before still cuts the wait short; the caller then looks
// for it before the next write, even where the output became ready as
// the signal came.
Outcome write_some(int fd, const unsigned char *p, size_t n, size_t *done) {
  *done = 0;
  if (n > 0 && write_wait(fd) == kWaitsInWrite && !takes_now(fd)) {
    wait_for(fd, POLLOUT);
    return kCutShort;
  }
  const size_t size = write_size(fd, n);
  const ssize_t wrote = n == 0 ? 0
                        : write_wait(fd) == kSocket
                            ? send(fd, p, size, MSG_DONTWAIT)
                            : write(fd, p, size);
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
    wait_for(fd, POLLOUT);  // a non-blocking output or a socket that is full
    return kCutShort;
  }
  // Nothing taken and no error, a full disk, the file size limit: ignored.
  *done = n;
  if (n > 0)
    note_last_byte(fd, p[n - 1]);
  return kDone;
}

void end_open_lines() {
  for (int fd = 1; fd <= 2; fd++)
    if (line_open(fd) && takes_now(fd) && write(fd, "\n", 1) == 1)
      note_last_byte(fd, '\n');
}
