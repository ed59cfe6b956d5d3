// The searches with NEON, built from the same operations on aarch64 and on
// 32-bit Arm (where only this file is compiled for NEON).
#include <arm_neon.h>

#include "search-vector.h"
#include "search.h"

namespace {

// Each byte's bit in its half of the mask.
const uint8_t kByteBits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                               1, 2, 4, 8, 16, 32, 64, 128};

struct Neon {
  using Vec = uint8x16_t;
  static const size_t kBytes = 16;
  // Sixteen where the others take eight: 32-bit Arm's test for any set
  // byte passes through memory, and a longer turn takes it less often.
  static const size_t kTurnVectors = 16;
  static const bool kAtFirst = false;
  static Vec load(const unsigned char *p) { return vld1q_u8(p); }
  // 32-bit Arm's loads take no offset, so a load at p + 2 would need an
  // address of its own; the extract costs one instruction there and here.
  static Vec two_on(const unsigned char *, Vec here, Vec next) {
    return vextq_u8(here, next, 2);
  }
  static Vec splat(unsigned c) { return vdupq_n_u8(static_cast<uint8_t>(c)); }
  static Vec equal(Vec a, Vec b) { return vceqq_u8(a, b); }
  static Vec both(Vec a, Vec b) { return vandq_u8(a, b); }
  static Vec either(Vec a, Vec b) { return vorrq_u8(a, b); }
  static Vec at_most(Vec v, unsigned c) {
    return equal(vminq_u8(v, splat(c)), v);
  }
  // NEON has no byte mask: each byte keeps its own bit, and pairwise adds
  // fold the sixteen into two bytes.
  static uint32_t mask(Vec v) {
    const Vec bits = vandq_u8(v, vld1q_u8(kByteBits));
    uint8x8_t sums = vpadd_u8(vget_low_u8(bits), vget_high_u8(bits));
    sums = vpadd_u8(sums, sums);
    sums = vpadd_u8(sums, sums);
    return vget_lane_u16(vreinterpret_u16_u8(sums), 0);
  }
  // Four bits of each byte, narrowed into one 64-bit word.
  static bool any(Vec v) {
    const uint8x8_t narrow = vshrn_n_u16(vreinterpretq_u16_u8(v), 4);
    return vget_lane_u64(vreinterpret_u64_u8(narrow), 0) != 0;
  }
};

}  // namespace

const unsigned char *find_marker_neon(const unsigned char *p,
                                      const unsigned char *end) {
  return find_marker_mixed<Neon>(p, end);
}

const unsigned char *find_terminator_neon(const unsigned char *p,
                                          const unsigned char *end) {
  return find_terminator_with<Neon>(p, end);
}
