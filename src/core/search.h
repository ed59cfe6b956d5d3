// The two searches the scanner spends its time in.
#ifndef IDSCAN_SEARCH_H_
#define IDSCAN_SEARCH_H_

#include <stddef.h>

// The marker's bytes are kept apart (16 bits each) and compared one at a
// time, never as one 32-bit word: the program carries exactly one marker,
// its own identification string, and lists just that when run on itself.
const unsigned short kMarker[4] = {'@', '(', '#', ')'};
const size_t kMarkerSize = 4;

// Whether a whole marker starts at p (four bytes must be readable).
inline bool is_marker(const unsigned char *p) {
  return p[0] == kMarker[0] && p[1] == kMarker[1] && p[2] == kMarker[2] &&
         p[3] == kMarker[3];
}

// Returns the start of the first whole marker in [p, end), or end.
const unsigned char *find_marker(const unsigned char *p,
                                 const unsigned char *end);

// Returns the first NUL, LF or CR in [p, end), or end.
const unsigned char *find_terminator(const unsigned char *p,
                                     const unsigned char *end);

// Either search, in any of its forms.
using Search = const unsigned char *(const unsigned char *,
                                     const unsigned char *);

// The plain versions, which the fast ones must match exactly.
const unsigned char *find_marker_plain(const unsigned char *p,
                                       const unsigned char *end);
const unsigned char *find_terminator_plain(const unsigned char *p,
                                           const unsigned char *end);

#endif  // IDSCAN_SEARCH_H_
