// The touch floor: the read floor plus one load of every byte read, the
// least any scanner must do. The gap between the two floors is what the
// memory hierarchy charges for bringing freshly read bytes to the processor.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

// The same block size as the targets are stated against.
const size_t kFloorBlock = 256 * 1024;

alignas(64) static unsigned char block[kFloorBlock];

int main(int argc, char **argv) {
  uint64_t seen = 0;
  for (int i = 1; i < argc; i++) {
    int fd = open(argv[i], O_RDONLY);
    if (fd < 0)
      continue;
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) {
      for (ssize_t j = 0; j + 8 <= n; j += 8) {
        uint64_t word;
        memcpy(&word, block + j, sizeof word);
        seen |= word;
      }
    }
    close(fd);
  }
  return seen == 1;  // keeps the loads
}
