// Every ppc64el has VSX: the searches use it with no choice to make.
#include "search-vsx.h"
#include "search.h"

const unsigned char *find_marker(const unsigned char *p,
                                 const unsigned char *end) {
  return find_marker_vsx(p, end);
}

const unsigned char *find_terminator(const unsigned char *p,
                                     const unsigned char *end) {
  return find_terminator_vsx(p, end);
}
