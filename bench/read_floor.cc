// The read floor: reads each file in blocks of the scanner's size and does
// nothing with the bytes. No scanner can be faster than this.
#include <fcntl.h>
#include <unistd.h>

#include "scan_block.h"

alignas(64) static unsigned char block[kBlockSize];

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    int fd = open(argv[i], O_RDONLY);
    if (fd < 0)
      continue;
    while (read(fd, block, sizeof block) > 0) {
    }
    close(fd);
  }
  return 0;
}
