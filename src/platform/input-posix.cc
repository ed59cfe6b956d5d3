#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input.h"

// O_NOCTTY: a terminal named as a path must not become the controlling
// terminal, or its hang-up would end the tool.
const int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;

Outcome open_input(const char *path, Input *in) {
  // A directory opens too; its first read tells, which spares a stat call
  // per file. The open of a FIFO waits for a writer; a signal cuts it
  // short.
  const int fd = open(path, kOpenFlags);
  if (fd < 0)
    return errno == EINTR ? kCutShort : kNoFile;
  in->fd = fd;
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

Outcome read_input(Input *in, unsigned char *buf, size_t size, size_t *got) {
  *got = 0;
  const ssize_t n = read(in->fd, buf, size);
  if (n > 0) {
    *got = static_cast<size_t>(n);
    return kDone;
  }
  if (n == 0)
    return kEnded;
  if (errno == EINTR)
    return kCutShort;
  return errno == EISDIR ? kNoFile : kEnded;
}

void close_input(const Input *in) { close(in->fd); }
