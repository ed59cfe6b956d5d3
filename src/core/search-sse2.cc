// The searches with SSE2, which every x86-64 has and a 32-bit x86 may not.
// Only this file is compiled for SSE2.
#include <emmintrin.h>

#include "search-vector.h"
#include "search.h"

namespace {

// Gives the shared search templates their operations on 16 bytes at a time. A marker turn is 8 *
// 16 = 128 bytes, taken while at least 144 remain; one that holds a candidate is gone over again
// as two 64-bit masks.
struct Sse2 {
  using Vec = __m128i;
  static const size_t kBytes = 16;
  static const size_t kTurnVectors = 8;
  static const bool kAtFirst = false;
  static Vec load(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  }
  static Vec two_on(const unsigned char *p, Vec, Vec) { return load(p + 2); }
  static Vec splat(unsigned c) { return _mm_set1_epi8(static_cast<char>(c)); }
  static Vec equal(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static Vec both(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec either(Vec a, Vec b) { return _mm_or_si128(a, b); }
  // SSE2's greater-than test on bytes is signed, but this minimum is unsigned: with c = 13, 0x80
  // becomes 13, differs from v and stays unset.
  static Vec at_most(Vec v, unsigned c) {
    return equal(_mm_min_epu8(v, splat(c)), v);
  }
  static uint32_t mask(Vec v) {
    return static_cast<uint32_t>(_mm_movemask_epi8(v));
  }
  // Sees top bits alone, which is enough for compare results, whose set bytes are all ones.
  static bool any(Vec v) { return mask(v) != 0; }
};

}  // namespace

const unsigned char *find_marker_sse2(const unsigned char *p,
                                      const unsigned char *end) {
  return find_marker_with<Sse2>(p, end);
}

const unsigned char *find_terminator_sse2(const unsigned char *p,
                                          const unsigned char *end) {
  return find_terminator_with<Sse2>(p, end);
}
