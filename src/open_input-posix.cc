#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "open_input.h"

FILE *open_input(const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return nullptr;
  // A directory opens for reading here but holds no bytes to scan.
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE *in = fdopen(fd, "rb");
  if (in == nullptr)
    close(fd);
  return in;
}
