#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input.h"
#include "wait-posix.h"

// O_NOCTTY: a terminal named as a path must not become the controlling
// terminal, or its hang-up would end the tool.
const int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;

// Whether a read of the file open now has given bytes, or waited for a
// FIFO's first writer. One file is open at a time.
static bool begun;

Outcome open_input(const char *path, Input *in) {
  // A directory opens too; its first read tells, which spares a stat call
  // per file. O_NONBLOCK, which a file on disk ignores: neither the open
  // of a FIFO with no writer nor a read with nothing to read yet waits in
  // the call; each waits in wait_for instead.
  const int fd = open(path, kOpenFlags | O_NONBLOCK);
  if (fd < 0)
    return errno == EINTR ? kCutShort : kNoFile;
  in->fd = fd;
  begun = false;
  return kDone;
}

Outcome try_input(const char *path) {
  int fd = open(path, kOpenFlags | O_NONBLOCK);
  if (fd < 0)
    return kNoFile;
  struct stat st;
  bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return file ? kDone : kNoFile;
}

// A FIFO opened with no writer reads as ended until a writer has come, so
// its end is told apart where nothing has been read: it waits for one, as
// any reader of a FIFO does.
static bool awaits_writer(int fd) {
  struct stat st;
  return !begun && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

Outcome read_input(Input *in, unsigned char *buf, size_t size, size_t *got) {
  *got = 0;
  const ssize_t n = read(in->fd, buf, size);
  if (n > 0) {
    *got = static_cast<size_t>(n);
    begun = true;
    return kDone;
  }
  const bool nothing_yet = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  if (nothing_yet || (n == 0 && awaits_writer(in->fd))) {
    begun = true;
    wait_for(in->fd, POLLIN);
    return kCutShort;
  }
  if (n == 0)
    return kEnded;
  if (errno == EINTR)
    return kCutShort;
  return errno == EISDIR ? kNoFile : kEnded;
}

void close_input(const Input *in) { close(in->fd); }
