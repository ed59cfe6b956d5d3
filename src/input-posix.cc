#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input.h"

bool open_input(const char *path, Input *in) {
  // O_NOCTTY: a terminal named as a path must not become the controlling
  // terminal, or its hang-up would end the tool.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return false;
  // A directory opens for reading here but holds no bytes to scan.
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  in->fd = fd;
  in->arrives = !S_ISREG(st.st_mode);
  return true;
}

ptrdiff_t read_input(const Input *in, unsigned char *buf, size_t size) {
  for (;;) {
    ssize_t n = read(in->fd, buf, size);
    if (n >= 0 || errno != EINTR)
      return n;
  }
}

void close_input(const Input *in) { close(in->fd); }
