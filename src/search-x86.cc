// The searches with x86 vector instructions: SSE2, which every x86-64 and
// every processor that runs a current Windows has, and AVX2 where the
// processor has it. The plain versions in search.cc are the definition;
// these must give exactly their results.
//
// find_marker tests '@' at each position and '#' two bytes on at once, over
// a whole turn of vectors, and checks the two bytes between only where both
// hold. "@?#" is rare in any input (about one in 270000 bytes of programs,
// one in 65536 of random bytes), so the loop's one branch is almost never
// taken and never mispredicted. Testing '#' alone first did as well on
// programs but a quarter slower on random bytes, where '#' turns up in four
// turns out of ten. Other forms gained a few per cent at most between
// reads: 16-bit compares with one load, xor-and-min, AVX-512VL ternary
// logic, prefetching, longer turns. AVX-512 (64 bytes a vector) was
// faster on bytes already in cache but slower right after each read, so
// there is none.
#include "search-x86.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <stdint.h>

#include "search.h"

// Bytes the vector loops need beyond a candidate start: the whole marker
// must lie inside the range.
const size_t kLookahead = kMarkerSize - 1;

bool cpu_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

static const bool kHasAvx2 = cpu_has_avx2();

// Returns the first candidate in mask (bit i: '@' at p + i and '#' two bytes
// on) that is a whole marker, or null.
static const unsigned char *check_candidates(const unsigned char *p,
                                             uint64_t mask) {
  while (mask != 0) {
    const unsigned char *q = p + __builtin_ctzll(mask);
    if (q[1] == kMarker[1] && q[3] == kMarker[3])
      return q;
    mask &= mask - 1;
  }
  return nullptr;
}

static __m128i bytes_equal_sse2(const unsigned char *p, unsigned c) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}

// A set byte for each start in [p, p + 16) with '@' there and '#' two on.
static __m128i marker_starts_sse2(const unsigned char *p) {
  return _mm_and_si128(bytes_equal_sse2(p, kMarker[0]),
                       bytes_equal_sse2(p + 2, kMarker[2]));
}

// One bit for each of 64 bytes, h0's 16 first.
static uint64_t movemask64_sse2(__m128i h0, __m128i h1, __m128i h2,
                                __m128i h3) {
  uint32_t low = static_cast<uint32_t>(_mm_movemask_epi8(h0)) |
                 static_cast<uint32_t>(_mm_movemask_epi8(h1)) << 16;
  uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(h2)) |
                  static_cast<uint32_t>(_mm_movemask_epi8(h3)) << 16;
  return low | static_cast<uint64_t>(high) << 32;
}

const unsigned char *find_marker_sse2(const unsigned char *p,
                                      const unsigned char *end) {
  // Four vectors a turn: one test and branch for 64 bytes.
  const size_t kStep = 16;
  const size_t kTurn = 4 * kStep;
  if (static_cast<size_t>(end - p) >= kTurn + kLookahead) {
    const unsigned char *last = end - (kTurn + kLookahead);
    for (; p <= last; p += kTurn) {
      __m128i h0 = marker_starts_sse2(p);
      __m128i h1 = marker_starts_sse2(p + kStep);
      __m128i h2 = marker_starts_sse2(p + 2 * kStep);
      __m128i h3 = marker_starts_sse2(p + 3 * kStep);
      __m128i any = _mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3));
      if (_mm_movemask_epi8(any) == 0)
        continue;
      if (const unsigned char *m =
              check_candidates(p, movemask64_sse2(h0, h1, h2, h3)))
        return m;
    }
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

__attribute__((target("avx2"))) static __m256i bytes_equal_avx2(
    const unsigned char *p, unsigned c) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)));
}

// A set byte for each start in [p, p + 32) with '@' there and '#' two on.
__attribute__((target("avx2"))) static __m256i marker_starts_avx2(
    const unsigned char *p) {
  return _mm256_and_si256(bytes_equal_avx2(p, kMarker[0]),
                          bytes_equal_avx2(p + 2, kMarker[2]));
}

// One bit for each of 64 bytes, lo's 32 first.
__attribute__((target("avx2"))) static uint64_t movemask64_avx2(__m256i lo,
                                                                __m256i hi) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(lo)) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi)))
             << 32;
}

__attribute__((target("avx2"))) const unsigned char *find_marker_avx2(
    const unsigned char *p, const unsigned char *end) {
  // Four vectors a turn: one test and branch for 128 bytes.
  const size_t kStep = 32;
  const size_t kTurn = 4 * kStep;
  if (static_cast<size_t>(end - p) >= kTurn + kLookahead) {
    const unsigned char *last = end - (kTurn + kLookahead);
    for (; p <= last; p += kTurn) {
      __m256i h0 = marker_starts_avx2(p);
      __m256i h1 = marker_starts_avx2(p + kStep);
      __m256i h2 = marker_starts_avx2(p + 2 * kStep);
      __m256i h3 = marker_starts_avx2(p + 3 * kStep);
      __m256i any =
          _mm256_or_si256(_mm256_or_si256(h0, h1), _mm256_or_si256(h2, h3));
      if (_mm256_testz_si256(any, any))
        continue;
      // Masks, not vectors, leave the loop: a spilt vector would need a
      // stack alignment that 64-bit Windows builds do not keep.
      if (const unsigned char *m = check_candidates(p, movemask64_avx2(h0, h1)))
        return m;
      if (const unsigned char *m =
              check_candidates(p + 2 * kStep, movemask64_avx2(h2, h3)))
        return m;
    }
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
