// The searches with x86 vector instructions: AVX2 where the processor has
// it, SSE2 otherwise (every x86-64 has it; a 32-bit x86 may not, and then
// runs the plain versions). The plain versions in search.cc are the
// definition; these must give exactly their results.
//
// Each search is written once, over a stateless type of operations on the
// bytes at p, and instantiated for SSE2 and for AVX2. The operations return
// bit masks, never vectors, so that an instantiation compiled before it is
// inlined into its target's function passes no vector across a call; each
// entry point is flattened, which inlines all of it.
//
// find_marker tests '@' at each position and '#' two bytes on at once, over
// a whole turn of vectors, and checks the two bytes between only where both
// hold. "@?#" is rare in any input, so the loop's one branch is almost never
// taken; docs/design.md tells the forms that measured no faster.
#include "search-x86.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <stdint.h>

#include "cpu.h"
#include "search.h"

// Only these functions use vector registers: the rest of the program runs
// on any x86, SSE2 or not.
#define IDSCAN_SSE2 __attribute__((target("sse2")))
#define IDSCAN_AVX2 __attribute__((target("avx2")))

static const SearchForm kForm = search_form(cpu_features());

namespace {

// Bytes the marker loop needs beyond a candidate start: the whole marker
// must lie inside the range.
const size_t kLookahead = kMarkerSize - 1;
// Candidate starts are checked 64 at a time, one bit each.
const size_t kMaskBytes = 64;

IDSCAN_SSE2 __m128i equal16(const unsigned char *p, unsigned c) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}

// A set byte for each start in [p, p + 16) with '@' there and '#' two on.
IDSCAN_SSE2 __m128i starts16(const unsigned char *p) {
  return _mm_and_si128(equal16(p, kMarker[0]), equal16(p + 2, kMarker[2]));
}

IDSCAN_SSE2 uint32_t mask16(__m128i v) {
  return static_cast<uint32_t>(_mm_movemask_epi8(v));
}

struct Sse2 {
  static const size_t kStep = 16;      // bytes a vector holds
  static const size_t kTurn = 4 * 16;  // bytes the marker loop tests at once

  // Bit i: p[i] is NUL, LF or CR, for i below kStep.
  IDSCAN_SSE2 static uint32_t terminators(const unsigned char *p) {
    return mask16(_mm_or_si128(
        equal16(p, '\0'), _mm_or_si128(equal16(p, '\n'), equal16(p, '\r'))));
  }

  // Whether any start in [p, p + kTurn) has '@' there and '#' two on.
  IDSCAN_SSE2 static bool any_starts(const unsigned char *p) {
    __m128i any =
        _mm_or_si128(_mm_or_si128(starts16(p), starts16(p + 16)),
                     _mm_or_si128(starts16(p + 32), starts16(p + 48)));
    return mask16(any) != 0;
  }

  // The same for [p, p + 64), one bit each.
  IDSCAN_SSE2 static uint64_t starts(const unsigned char *p) {
    return mask16(starts16(p)) | uint64_t{mask16(starts16(p + 16))} << 16 |
           uint64_t{mask16(starts16(p + 32))} << 32 |
           uint64_t{mask16(starts16(p + 48))} << 48;
  }
};

IDSCAN_AVX2 __m256i equal32(const unsigned char *p, unsigned c) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)));
}

IDSCAN_AVX2 __m256i starts32(const unsigned char *p) {
  return _mm256_and_si256(equal32(p, kMarker[0]), equal32(p + 2, kMarker[2]));
}

IDSCAN_AVX2 uint32_t mask32(__m256i v) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(v));
}

struct Avx2 {
  static const size_t kStep = 32;
  static const size_t kTurn = 4 * 32;

  IDSCAN_AVX2 static uint32_t terminators(const unsigned char *p) {
    return mask32(_mm256_or_si256(
        equal32(p, '\0'), _mm256_or_si256(equal32(p, '\n'), equal32(p, '\r'))));
  }

  IDSCAN_AVX2 static bool any_starts(const unsigned char *p) {
    __m256i any =
        _mm256_or_si256(_mm256_or_si256(starts32(p), starts32(p + 32)),
                        _mm256_or_si256(starts32(p + 64), starts32(p + 96)));
    return !_mm256_testz_si256(any, any);
  }

  IDSCAN_AVX2 static uint64_t starts(const unsigned char *p) {
    return mask32(starts32(p)) | uint64_t{mask32(starts32(p + 32))} << 32;
  }
};

// Returns the first candidate in mask (bit i: '@' at p + i and '#' two bytes
// on) that is a whole marker, or null.
const unsigned char *check_candidates(const unsigned char *p, uint64_t mask) {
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
  if (static_cast<size_t>(end - p) >= V::kTurn + kLookahead) {
    const unsigned char *last = end - (V::kTurn + kLookahead);
    for (; p <= last; p += V::kTurn) {
      if (!V::any_starts(p))
        continue;
      for (size_t at = 0; at < V::kTurn; at += kMaskBytes)
        if (const unsigned char *m =
                check_candidates(p + at, V::starts(p + at)))
          return m;
    }
  }
  return find_marker_plain(p, end);
}

template <class V>
const unsigned char *find_terminator_with(const unsigned char *p,
                                          const unsigned char *end) {
  for (; static_cast<size_t>(end - p) >= V::kStep; p += V::kStep)
    if (uint32_t mask = V::terminators(p))
      return p + __builtin_ctz(mask);
  return find_terminator_plain(p, end);
}

}  // namespace

IDSCAN_SSE2 __attribute__((flatten)) const unsigned char *find_marker_sse2(
    const unsigned char *p, const unsigned char *end) {
  return find_marker_with<Sse2>(p, end);
}

IDSCAN_SSE2 __attribute__((flatten)) const unsigned char *find_terminator_sse2(
    const unsigned char *p, const unsigned char *end) {
  return find_terminator_with<Sse2>(p, end);
}

IDSCAN_AVX2 __attribute__((flatten)) const unsigned char *find_marker_avx2(
    const unsigned char *p, const unsigned char *end) {
  return find_marker_with<Avx2>(p, end);
}

IDSCAN_AVX2 __attribute__((flatten)) const unsigned char *find_terminator_avx2(
    const unsigned char *p, const unsigned char *end) {
  return find_terminator_with<Avx2>(p, end);
}

const unsigned char *find_marker(const unsigned char *p,
                                 const unsigned char *end) {
  switch (kForm) {
  case kAvx2Search:
    return find_marker_avx2(p, end);
  case kSse2Search:
    return find_marker_sse2(p, end);
  case kPlainSearch:
    break;
  }
  return find_marker_plain(p, end);
}

const unsigned char *find_terminator(const unsigned char *p,
                                     const unsigned char *end) {
  switch (kForm) {
  case kAvx2Search:
    return find_terminator_avx2(p, end);
  case kSse2Search:
    return find_terminator_sse2(p, end);
  case kPlainSearch:
    break;
  }
  return find_terminator_plain(p, end);
}
