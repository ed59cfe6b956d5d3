// Every aarch64 has NEON: the searches use it with no choice to make.
#include "search-neon.h"
#include "search.h"

const unsigned char *find_marker(const unsigned char *p,
                                 const unsigned char *end) {
  return find_marker_neon(p, end);
}

const unsigned char *find_terminator(const unsigned char *p,
                                     const unsigned char *end) {
  return find_terminator_neon(p, end);
}
