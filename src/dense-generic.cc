// Processors and platforms without the mask-driven byte compression scan
// line by line; scan_dense is never called there.
#include "dense.h"

const bool kHasDenseScan = false;

const unsigned char *scan_dense(const unsigned char *p, const unsigned char *,
                                unsigned char *, size_t, size_t *written,
                                bool *copying) {
  *written = 0;
  *copying = false;
  return p;
}
