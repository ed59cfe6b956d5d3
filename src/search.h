// The two searches the scanner spends its time in.
#ifndef IDSCAN_SEARCH_H_
#define IDSCAN_SEARCH_H_

#include <stddef.h>

const unsigned char kMarker[4] = {'@', '(', '#', ')'};
const size_t kMarkerSize = sizeof kMarker;

// Returns the start of the first whole marker in [p, end), or end.
const unsigned char *find_marker(const unsigned char *p,
                                 const unsigned char *end);

// Returns the first NUL, LF or CR in [p, end), or end.
const unsigned char *find_terminator(const unsigned char *p,
                                     const unsigned char *end);

// The plain versions, which the fast ones must match exactly.
const unsigned char *find_marker_plain(const unsigned char *p,
                                       const unsigned char *end);
const unsigned char *find_terminator_plain(const unsigned char *p,
                                           const unsigned char *end);

#endif  // IDSCAN_SEARCH_H_
