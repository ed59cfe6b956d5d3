// The read-and-write floor: reads each file in blocks of the size idscan
// reads (kBlockSize, from the release build's sizes.h) and writes each
// block to standard output as it stands. No tool whose output is about as
// large as its input can be faster than this.
#include <fcntl.h>
#include <stddef.h>
#include <unistd.h>

#include "sizes.h"

alignas(64) static unsigned char block[kBlockSize];

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    int fd = open(argv[i], O_RDONLY);
    if (fd < 0)
      continue;
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) {
      for (ssize_t done = 0, w; done < n; done += w)
        if ((w = write(1, block + done, static_cast<size_t>(n - done))) <= 0)
          return 1;
    }
    close(fd);
  }
  return 0;
}
