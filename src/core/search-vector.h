// The searches written once over a type of basic vector operations, V:
//   V::Vec, V::kBytes       a vector and the bytes it holds
//   V::kTurnVectors         how many vectors the loops test at once: the
//                           loop's count and branch and the test for any
//                           set byte come once a turn
//   V::kAtFirst             whether the marker loop tests '@' alone first,
//                           and both bytes only in a turn that holds one:
//                           where the test of both costs much more than
//                           the test of one, as over words
//   V::load(p)              kBytes bytes from p, unaligned (words: aligned,
//                           as their searches start at a word's edge)
//   V::two_on(p, here, next) the kBytes bytes from p + 2, where here and next
//                           hold those from p and from p + kBytes: a load
//                           again, or where a load takes no offset, a byte
//                           extract of the two
//   V::splat(c)             c in every byte
//   V::equal(a, b)          a set byte where a and b agree: all ones, or
//                           (words) the top bit alone
//   V::both(a, b), V::either(a, b)
//   V::at_most(v, c)        a set byte for each byte of v at most c, unsigned
//   V::mask(v)              one bit per byte, from its top bit
//   V::any(v)               whether any byte is not zero
// Each form's file (search-sse2.cc, search-avx2.cc, search-neon.cc,
// search-vsx.cc, search-word.cc) defines V; the processor family's choice
// file (choice-*.cc) has the scan call the form it chose.
//
// The marker search tests '@' at each position and '#' two bytes on at once,
// over a whole turn of vectors, and checks the two bytes between only where
// both hold. "@?#" is rare in any input, so the loop's one branch is almost
// never taken; docs/design.md tells the forms that measured no faster.
#ifndef IDSCAN_CORE_SEARCH_VECTOR_H_
#define IDSCAN_CORE_SEARCH_VECTOR_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "search.h"

namespace {

// Bytes the marker loop needs beyond a candidate start: the whole marker
// must lie inside the range.
const size_t kLookahead = kMarkerSize - 1;
// Candidate starts are checked 64 at a time, one bit each.
const size_t kMaskBytes = 64;

// A set byte for each '@' in [p, p + kBytes).
template <class V>
typename V::Vec at_signs(const unsigned char *p) {
  return V::equal(V::load(p), V::splat(kMarker[0]));
}

// A set byte for each start in [p, p + kBytes) with '@' there and '#' two
// bytes on. Reads the 2 * kBytes bytes from p.
template <class V>
typename V::Vec starts_at(const unsigned char *p) {
  const typename V::Vec here = V::load(p);
  const typename V::Vec on = V::two_on(p, here, V::load(p + V::kBytes));
  return V::both(V::equal(here, V::splat(kMarker[0])),
                 V::equal(on, V::splat(kMarker[2])));
}

// Whether `test` (starts_at, low_bytes) sets any byte of a turn from p.
template <class V, typename V::Vec (*test)(const unsigned char *)>
bool any_in_turn(const unsigned char *p) {
  typename V::Vec any = test(p);
  // Unrolled at any optimisation, so that a distribution's -O2 keeps a
  // turn's loads and tests in registers as -O3 does.
#pragma GCC unroll 16
  for (size_t i = 1; i < V::kTurnVectors; i++)
    any = V::either(any, test(p + i * V::kBytes));
  return V::any(any);
}

// The same for [p, p + bytes), one bit each, bytes at most kMaskBytes.
template <class V>
uint64_t starts_mask(const unsigned char *p, size_t bytes) {
  uint64_t mask = 0;
  for (size_t i = 0; i < bytes / V::kBytes; i++)
    mask |= uint64_t{V::mask(starts_at<V>(p + i * V::kBytes))}
            << (i * V::kBytes);
  return mask;
}

// A set byte for each NUL, LF or CR in [p, p + kBytes).
template <class V>
typename V::Vec terminator_bytes(const unsigned char *p) {
  const typename V::Vec v = V::load(p);
  return V::either(
      V::equal(v, V::splat('\0')),
      V::either(V::equal(v, V::splat('\n')), V::equal(v, V::splat('\r'))));
}

// Bit i: p[i] is NUL, LF or CR.
template <class V>
uint32_t terminators(const unsigned char *p) {
  return V::mask(terminator_bytes<V>(p));
}

// The highest terminator, CR; the bytes up to it are rare in text.
const unsigned kLastTerminator = '\r';

// A set byte for each byte up to CR in [p, p + kBytes): one test (two
// vector operations) where the exact test takes three and two more.
template <class V>
typename V::Vec low_bytes(const unsigned char *p) {
  return V::at_most(V::load(p), kLastTerminator);
}

// Returns the first candidate in mask (bit i: '@' at p + i and '#' two bytes
// on) that is a whole marker, or null.
inline const unsigned char *check_candidates(const unsigned char *p,
                                             uint64_t mask) {
  while (mask != 0) {
    const unsigned char *q = p + __builtin_ctzll(mask);
    if (q[1] == kMarker[1] && q[3] == kMarker[3])
      return q;
    mask &= mask - 1;
  }
  return nullptr;
}

template <class V>
const unsigned char *find_marker_with(const unsigned char *p,
                                      const unsigned char *end) {
  const size_t turn = V::kTurnVectors * V::kBytes;
  const size_t mask_bytes = turn < kMaskBytes ? turn : kMaskBytes;
  static_assert(turn % mask_bytes == 0, "a turn is whole masks");
  // The turn's last '#' test may read the vector after it.
  const size_t reach = turn + V::kBytes;
  if (static_cast<size_t>(end - p) >= reach) {
    const unsigned char *last = end - reach;
    for (; p <= last; p += turn) {
      if constexpr (V::kAtFirst)
        if (!any_in_turn<V, at_signs<V>>(p))
          continue;
      if (!any_in_turn<V, starts_at<V>>(p))
        continue;
      for (size_t at = 0; at < turn; at += mask_bytes)
        if (const unsigned char *m =
                check_candidates(p + at, starts_mask<V>(p + at, mask_bytes)))
          return m;
    }
  }
  return find_marker_plain(p, end);
}

// Where '@' is rare, as in text, memchr passes over the bytes between two
// at less than the turns' two tests a byte; where it crowds, as in machine
// code, each of memchr's stops costs more than the turns over the same
// bytes. So memchr runs until it stops within kNear bytes of where it
// started, and then the turns take the next kSpan bytes.
const size_t kNear = 256;
const size_t kSpan = 16384;

template <class V>
const unsigned char *find_marker_mixed(const unsigned char *p,
                                       const unsigned char *end) {
  while (static_cast<size_t>(end - p) >= kMarkerSize) {
    const void *found =
        memchr(p, kMarker[0], static_cast<size_t>(end - p) - kLookahead);
    if (found == nullptr)
      break;
    const unsigned char *at = static_cast<const unsigned char *>(found);
    if (is_marker(at))
      return at;
    const bool near = static_cast<size_t>(at - p) < kNear;
    p = at + 1;
    if (!near)
      continue;
    const unsigned char *stop =
        static_cast<size_t>(end - p) > kSpan ? p + kSpan : end;
    const unsigned char *m = find_marker_with<V>(p, stop);
    if (m != stop)
      return m;
    p = stop - kLookahead;  // a marker may start in the span's last bytes
  }
  return end;
}

// Most texts end within a vector of their start; a long one is passed
// over a turn of vectors at a time, with one test and branch per turn.
template <class V>
const unsigned char *find_terminator_with(const unsigned char *p,
                                          const unsigned char *end) {
  const size_t turn = V::kTurnVectors * V::kBytes;
  if (static_cast<size_t>(end - p) >= V::kBytes) {
    if (uint32_t mask = terminators<V>(p))
      return p + __builtin_ctz(mask);
    p += V::kBytes;
  }
  for (; static_cast<size_t>(end - p) >= turn; p += turn) {
    if (!any_in_turn<V, low_bytes<V>>(p))  // no NUL, LF or CR in the turn
      continue;
    for (size_t at = 0; at < turn; at += V::kBytes)
      if (uint32_t mask = terminators<V>(p + at))
        return p + at + __builtin_ctz(mask);
  }
  for (; static_cast<size_t>(end - p) >= V::kBytes; p += V::kBytes)
    if (uint32_t mask = terminators<V>(p))
      return p + __builtin_ctz(mask);
  return find_terminator_plain(p, end);
}

}  // namespace

#endif  // IDSCAN_CORE_SEARCH_VECTOR_H_
