// The two searches the scanner spends its time in, in each of their forms.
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

// Either search, in any of its forms: the marker search returns the start
// of the first whole marker in [p, end), or end; the terminator search the
// first NUL, LF or CR in [p, end), or end.
using Search = const unsigned char *(const unsigned char *,
                                     const unsigned char *);

// The plain forms (search.cc), the definition, which every other form must
// match exactly.
Search find_marker_plain, find_terminator_plain;

// The other forms, each defined only where the build compiles its file:
// over 64-bit words on every processor (search-word.cc), SSE2 and AVX2 on
// x86, NEON on 32-bit Arm and aarch64, VSX on ppc64el.
Search find_marker_word, find_terminator_word;
Search find_marker_sse2, find_terminator_sse2;
Search find_marker_avx2, find_terminator_avx2;
Search find_marker_neon, find_terminator_neon;
Search find_marker_vsx, find_terminator_vsx;

#endif  // IDSCAN_SEARCH_H_
