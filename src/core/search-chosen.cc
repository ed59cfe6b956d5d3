// The searches where the processor picks their forms at start-up: each
// calls the form chosen (search-x86.cc, search-arm.cc).
#include "search-chosen.h"

const unsigned char *find_marker(const unsigned char *p,
                                 const unsigned char *end) {
  return marker_search_in_use()(p, end);
}

const unsigned char *find_terminator(const unsigned char *p,
                                     const unsigned char *end) {
  return terminator_search_in_use()(p, end);
}
