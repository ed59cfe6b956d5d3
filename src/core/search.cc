/*
 * Searches with no vector code: memchr or a byte loop finds a candidate; the vector searches also
 * finish their tails here.
 */
#include "search.h"

#include <string.h>

const unsigned char *find_marker_plain(const unsigned char *p,
                                       const unsigned char *end) {
  while (static_cast<size_t>(end - p) >= kMarkerSize) {
    // Leaves out the last three bytes, where no whole marker fits, so is_marker stays inside the
    // range.
    const void *at =
        memchr(p, kMarker[0], static_cast<size_t>(end - p) - (kMarkerSize - 1));
    if (at == nullptr)
      break;
    p = static_cast<const unsigned char *>(at);
    if (is_marker(p))
      return p;
    p++;
  }
  return end;
}

static bool is_terminator(unsigned char c) {
  return c == '\0' || c == '\n' || c == '\r';
}

const unsigned char *find_terminator_plain(const unsigned char *p,
                                           const unsigned char *end) {
  while (p < end && !is_terminator(*p))
    p++;
  return p;
}
