#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input.h"
#include "interrupt.h"

// O_NOCTTY: a terminal named as a path must not become the controlling
// terminal, or its hang-up would end the tool.
const int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;

bool open_input(const char *path, Input *in) {
  // A directory opens too; its first read tells, which spares a stat call
  // per file.
  int fd = open(path, kOpenFlags);
  if (fd < 0)
    return false;
  in->fd = fd;
  in->not_a_file = false;
  return true;
}

bool input_openable(const char *path) {
  int fd = open(path, kOpenFlags | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat st;
  bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return file;
}

ptrdiff_t read_input(Input *in, unsigned char *buf, size_t size) {
  for (;;) {
    ssize_t n = read(in->fd, buf, size);
    if (n >= 0)
      return n;
    if (errno == EISDIR)
      in->not_a_file = true;
    if (errno != EINTR || interrupted())
      return -1;
  }
}

void close_input(const Input *in) { close(in->fd); }
