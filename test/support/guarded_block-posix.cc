/*
 * Maps one region on the first call and bars access to its last page; later calls reuse it.
 */
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "guarded_block.h"

const unsigned char *guarded_copy(const unsigned char *p, size_t n) {
  static unsigned char *guard = nullptr;
  if (guard == nullptr) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *region = mmap(nullptr, kGuardedMax + page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
      abort();
    guard = static_cast<unsigned char *>(region) + kGuardedMax;
    if (mprotect(guard, page, PROT_NONE) != 0)
      abort();
  }
  // A larger n would start the copy before the region; n == kGuardedMax just fits.
  if (n > kGuardedMax)
    abort();
  memcpy(guard - n, p, n);
  return guard - n;
}
