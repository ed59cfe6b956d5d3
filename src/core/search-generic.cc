// Processors without a vector search of their own use the plain one.
#include "search.h"

const unsigned char *find_marker(const unsigned char *p,
                                 const unsigned char *end) {
  return find_marker_plain(p, end);
}

const unsigned char *find_terminator(const unsigned char *p,
                                     const unsigned char *end) {
  return find_terminator_plain(p, end);
}
