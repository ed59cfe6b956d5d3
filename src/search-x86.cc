// The searches with x86 vector instructions: SSE2, which every x86-64 and
// every processor that runs a current Windows has, and AVX2 where the
// processor has it. The plain versions in search.cc are the definition;
// these must give exactly their results.
//
// find_marker tests '@' at each position and '#' two bytes on at once, and
// checks the two bytes between only where both hold: real programs hold an
// '@' every few hundred bytes, but "@?#" is rare, so the vector loop seldom
// stops.
#include "search-x86.h"

#include <emmintrin.h>
#include <immintrin.h>

#include "search.h"

// Bytes the vector loop needs beyond a candidate start: '#' two bytes on,
// and the whole marker inside the range.
const size_t kLookahead = kMarkerSize - 1;

bool cpu_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

static const bool kHasAvx2 = cpu_has_avx2();

// Returns the first candidate in mask (bit i: a start at p + i) that is a
// whole marker, or null.
static const unsigned char *check_candidates(const unsigned char *p,
                                             unsigned mask) {
  while (mask != 0) {
    const unsigned char *q = p + __builtin_ctz(mask);
    if (q[1] == kMarker[1] && q[3] == kMarker[3])
      return q;
    mask &= mask - 1;
  }
  return nullptr;
}

const unsigned char *find_marker_sse2(const unsigned char *p,
                                      const unsigned char *end) {
  const size_t kStep = 16;
  const __m128i at = _mm_set1_epi8(static_cast<char>(kMarker[0]));
  const __m128i hash = _mm_set1_epi8(static_cast<char>(kMarker[2]));
  while (static_cast<size_t>(end - p) >= kStep + kLookahead) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2));
    __m128i hits =
        _mm_and_si128(_mm_cmpeq_epi8(a, at), _mm_cmpeq_epi8(c, hash));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) {
      if (const unsigned char *m = check_candidates(p, mask))
        return m;
    }
    p += kStep;
  }
  return find_marker_plain(p, end);
}

const unsigned char *find_terminator_sse2(const unsigned char *p,
                                          const unsigned char *end) {
  const size_t kStep = 16;
  const __m128i nul = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (static_cast<size_t>(end - p) >= kStep) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i hits = _mm_or_si128(
        _mm_cmpeq_epi8(v, nul),
        _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0)
      return p + __builtin_ctz(mask);
    p += kStep;
  }
  return find_terminator_plain(p, end);
}

__attribute__((target("avx2"))) const unsigned char *find_marker_avx2(
    const unsigned char *p, const unsigned char *end) {
  const size_t kStep = 32;
  const __m256i at = _mm256_set1_epi8(static_cast<char>(kMarker[0]));
  const __m256i hash = _mm256_set1_epi8(static_cast<char>(kMarker[2]));
  // Two vectors a turn: one test and branch for 64 bytes.
  while (static_cast<size_t>(end - p) >= 2 * kStep + kLookahead) {
    const __m256i *v = reinterpret_cast<const __m256i *>(p);
    const __m256i *w = reinterpret_cast<const __m256i *>(p + 2);
    __m256i h0 =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(v), at),
                         _mm256_cmpeq_epi8(_mm256_loadu_si256(w), hash));
    __m256i h1 =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(v + 1), at),
                         _mm256_cmpeq_epi8(_mm256_loadu_si256(w + 1), hash));
    __m256i any = _mm256_or_si256(h0, h1);
    if (!_mm256_testz_si256(any, any)) {
      unsigned m0 = static_cast<unsigned>(_mm256_movemask_epi8(h0));
      if (const unsigned char *m = check_candidates(p, m0))
        return m;
      unsigned m1 = static_cast<unsigned>(_mm256_movemask_epi8(h1));
      if (const unsigned char *m = check_candidates(p + kStep, m1))
        return m;
    }
    p += 2 * kStep;
  }
  return find_marker_sse2(p, end);
}

__attribute__((target("avx2"))) const unsigned char *find_terminator_avx2(
    const unsigned char *p, const unsigned char *end) {
  const size_t kStep = 32;
  const __m256i nul = _mm256_setzero_si256();
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  while (static_cast<size_t>(end - p) >= kStep) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    __m256i hits = _mm256_or_si256(
        _mm256_cmpeq_epi8(v, nul),
        _mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, cr)));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
    if (mask != 0)
      return p + __builtin_ctz(mask);
    p += kStep;
  }
  return find_terminator_sse2(p, end);
}

const unsigned char *find_marker(const unsigned char *p,
                                 const unsigned char *end) {
  return kHasAvx2 ? find_marker_avx2(p, end) : find_marker_sse2(p, end);
}

const unsigned char *find_terminator(const unsigned char *p,
                                     const unsigned char *end) {
  return kHasAvx2 ? find_terminator_avx2(p, end) : find_terminator_sse2(p, end);
}
