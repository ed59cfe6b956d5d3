#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "input.h"

bool open_input(const char *path, Input *in) {
  // O_NOCTTY: a terminal named as a path must not become the controlling
  // terminal, or its hang-up would end the tool. A directory opens too; its
  // first read tells, which spares a stat call per file.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return false;
  in->fd = fd;
  return true;
}

ptrdiff_t read_input(const Input *in, unsigned char *buf, size_t size) {
  for (;;) {
    ssize_t n = read(in->fd, buf, size);
    if (n >= 0)
      return n;
    if (errno == EISDIR)
      return kNotAFile;
    if (errno != EINTR)
      return -1;
  }
}

void close_input(const Input *in) { close(in->fd); }
