// The searches with AVX2, where the processor has it. Only this file is
// compiled for AVX2.
#include <immintrin.h>

#include "search-vector.h"
#include "search.h"

namespace {

// Gives the shared search templates their operations on 32 bytes at a time. The marker search
// takes turns of 8 * 32 = 256 bytes while at least 288 remain, and leaves the rest to the plain
// search.
struct Avx2 {
  using Vec = __m256i;
  static const size_t kBytes = 32;
  static const size_t kTurnVectors = 8;
  static const bool kAtFirst = false;
  static Vec load(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  }
  // Loads again because AVX2's byte extract works within each 16-byte half and would not carry
  // bytes across the middle.
  static Vec two_on(const unsigned char *p, Vec, Vec) { return load(p + 2); }
  static Vec splat(unsigned c) {
    return _mm256_set1_epi8(static_cast<char>(c));
  }
  static Vec equal(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static Vec both(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec either(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec at_most(Vec v, unsigned c) {
    return equal(_mm256_min_epu8(v, splat(c)), v);
  }
  // Unsigned, so that byte 31's bit does not spread upward when starts_mask widens the result to
  // 64 bits.
  static uint32_t mask(Vec v) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(v));
  }
  static bool any(Vec v) { return !_mm256_testz_si256(v, v); }
};

}  // namespace

const unsigned char *find_marker_avx2(const unsigned char *p,
                                      const unsigned char *end) {
  return find_marker_with<Avx2>(p, end);
}

const unsigned char *find_terminator_avx2(const unsigned char *p,
                                          const unsigned char *end) {
  return find_terminator_with<Avx2>(p, end);
}
