// The searches with VSX and POWER8's bit gather, on little-endian POWER.
#include <altivec.h>

#include "search-vector.h"
#include "search.h"

namespace {

using Bytes = __vector unsigned char;

// POWER8's little-endian vector load (lxvd2x) leaves the two doublewords
// swapped: lane i holds byte (i + 8) % 16. Every test but the mask is the
// same in any lane order, so the loads skip the swap that would set them
// right, an instruction each, and the mask's bit gather takes each byte's
// top bit from where it lies. The gather numbers bits from the register's
// big end.
const Bytes kTopBits = {56,  48,  40,  32, 24, 16, 8,  0,
                        120, 112, 104, 96, 88, 80, 72, 64};

// A vector operand, not a byte array, lets the compiler keep each load's
// offset in a register and address by two registers: POWER8's vector loads
// take no immediate offset.
typedef Bytes Unaligned __attribute__((aligned(1)));

struct Vsx {
  using Vec = Bytes;
  static const size_t kBytes = 16;
  // Sixteen would leave the compiler too few registers to hold each
  // load's offset.
  static const size_t kTurnVectors = 8;
  static const bool kAtFirst = false;
  static Vec load(const unsigned char *p) {
    Vec v;
    __asm__("lxvd2x %x0,%y1"
            : "=wa"(v)
            : "Z"(*reinterpret_cast<const Unaligned *>(p)));
    return v;
  }
  static Vec two_on(const unsigned char *p, Vec, Vec) { return load(p + 2); }
  static Vec splat(unsigned c) {
    return vec_splats(static_cast<unsigned char>(c));
  }
  static Vec equal(Vec a, Vec b) {
    return reinterpret_cast<Vec>(vec_cmpeq(a, b));
  }
  static Vec both(Vec a, Vec b) { return vec_and(a, b); }
  static Vec either(Vec a, Vec b) { return vec_or(a, b); }
  static Vec at_most(Vec v, unsigned c) {
    return equal(vec_min(v, splat(c)), v);
  }
  // The gathered bits land in the doubleword at the register's big end,
  // element 1 on little-endian.
  static uint32_t mask(Vec v) {
    const __vector unsigned long long gathered = vec_vbpermq(v, kTopBits);
    return static_cast<uint32_t>(vec_extract(gathered, 1));
  }
  static bool any(Vec v) { return vec_any_ne(v, splat(0)); }
};

}  // namespace

const unsigned char *find_marker_vsx(const unsigned char *p,
                                     const unsigned char *end) {
  return find_marker_mixed<Vsx>(p, end);
}

const unsigned char *find_terminator_vsx(const unsigned char *p,
                                         const unsigned char *end) {
  return find_terminator_with<Vsx>(p, end);
}
