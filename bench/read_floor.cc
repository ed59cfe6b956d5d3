// The read floor: reads each file in 256 KiB blocks and does
// nothing with the bytes. No scanner can be faster than this.
#include <fcntl.h>
#include <stddef.h>
#include <unistd.h>

// The same block size as the targets are stated against.
const size_t kFloorBlock = 256 * 1024;

alignas(64) static unsigned char block[kFloorBlock];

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
