// The vector searches behind find_marker and find_terminator on x86, named
// so that tests can hold each one to the plain versions.
#ifndef IDSCAN_SEARCH_X86_H_
#define IDSCAN_SEARCH_X86_H_

#include "search-chosen.h"

const unsigned char *find_marker_sse2(const unsigned char *p,
                                      const unsigned char *end);
const unsigned char *find_terminator_sse2(const unsigned char *p,
                                          const unsigned char *end);
const unsigned char *find_marker_avx2(const unsigned char *p,
                                      const unsigned char *end);
const unsigned char *find_terminator_avx2(const unsigned char *p,
                                          const unsigned char *end);

#endif  // IDSCAN_SEARCH_X86_H_
