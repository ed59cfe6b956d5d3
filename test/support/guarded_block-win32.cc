/*
 * Commits one region on the first call and makes its last page PAGE_NOACCESS; each block is copied
 * to end against it.
 */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "guarded_block.h"

const unsigned char *guarded_copy(const unsigned char *p, size_t n) {
  static unsigned char *guard = nullptr;
  if (guard == nullptr) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    void *region = VirtualAlloc(nullptr, kGuardedMax + page,
                                MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (region == nullptr)
      abort();
    guard = static_cast<unsigned char *>(region) + kGuardedMax;
    // VirtualProtect fails without a place to store the old protection, though nothing reads it
    // here.
    DWORD was;
    if (!VirtualProtect(guard, page, PAGE_NOACCESS, &was))
      abort();
  }
  if (n > kGuardedMax)
    abort();
  memcpy(guard - n, p, n);
  return guard - n;
}
