// A block that ends right before a page that cannot be read, so that a
// read past its end crashes in every build, under every emulator and under
// wine, not only where a sanitizer watches (guarded_block-*.cc).
#ifndef IDSCAN_TEST_GUARDED_BLOCK_H_
#define IDSCAN_TEST_GUARDED_BLOCK_H_

#include <stddef.h>

// The most a guarded block holds.
const size_t kGuardedMax = 1 << 20;

// Copies the n bytes at p to end right before the unreadable page, and
// returns the copy's start. One copy at a time: each call overwrites the
// last.
const unsigned char *guarded_copy(const unsigned char *p, size_t n);

#endif  // IDSCAN_TEST_GUARDED_BLOCK_H_
