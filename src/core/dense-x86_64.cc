// The dense scan with AVX-512 (BW for byte masks, VBMI2 for compressing
// bytes by a mask), where the processor has it. A window's bytes become
// 64-bit masks, and one addition runs the state table over all of them:
// with a bit set for each byte that is not a terminator, adding a bit at
// each marker's last byte sends a carry from the first marker after a
// terminator through the text to the terminator that ends it, clearing the
// text's bits and setting the terminator's. Markers inside the text add to
// the carry and are left as text. Kept are the marker's last byte, made the
// tab, through the terminator, made the line end; one compress and one
// store write every line in the window, and a text that runs on into the
// next window is the carry out.
#include <immintrin.h>
#include <stdint.h>

#include "dense.h"
#include "search.h"

__attribute__((target("avx512bw,avx512vbmi2,popcnt"))) static uint64_t equal(
    const unsigned char *p, unsigned c) {
  return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p),
                                _mm512_set1_epi8(static_cast<char>(c)));
}

__attribute__((target("avx512bw,avx512vbmi2,popcnt"))) const unsigned char *
scan_dense(const unsigned char *p, const unsigned char *end, unsigned char *out,
           size_t room, size_t *written, bool *copying) {
  const unsigned kLast = kMarkerSize - 1;  // a marker's last byte
  unsigned char *w = out;
  unsigned char *const w_end = out + room;
  unsigned char carry = 0;  // in a text at the window's start
  uint64_t pending = 0;     // marker ends that fall in the next window
  while (static_cast<size_t>(end - p) >= kDenseWindow + kLast &&
         static_cast<size_t>(w_end - w) >= kDenseRoom) {
    const uint64_t term = equal(p, '\0') | equal(p, '\n') | equal(p, '\r');
    const uint64_t starts = equal(p, kMarker[0]) & equal(p + 1, kMarker[1]) &
                            equal(p + 2, kMarker[2]) & equal(p + 3, kMarker[3]);
    const uint64_t last = starts << kLast | pending;
    unsigned long long sum;
    const unsigned char carry_out = _addcarry_u64(carry, ~term, last, &sum);
    const uint64_t tabs = last & ~sum;
    const uint64_t ends = term & sum;
    const uint64_t keep = (~term & ~sum) | last | ends;
    if (last == 0)
      break;  // no marker ends here: the searches take over
    __m512i v = _mm512_loadu_si512(p);
    v = _mm512_mask_blend_epi8(tabs, v, _mm512_set1_epi8('\t'));
    v = _mm512_mask_blend_epi8(ends, v, _mm512_set1_epi8('\n'));
    _mm512_storeu_si512(w, _mm512_maskz_compress_epi8(keep, v));
    w += __builtin_popcountll(keep);
    carry = carry_out;
    pending = starts >> (kDenseWindow - kLast);
    p += kDenseWindow;
  }
  *written = static_cast<size_t>(w - out);
  *copying = carry != 0;
  // A marker begun in the last window and not inside a text is left
  // to the search, from its first byte.
  if (carry == 0 && pending != 0)
    p -= kLast - static_cast<unsigned>(__builtin_ctzll(pending));
  return p;
}
