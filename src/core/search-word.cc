// The searches over 64-bit words, for 64-bit processors with no vector
// form of their own (riscv64): a word is a vector of eight bytes, whose
// tests the ordinary integer operations make. A set byte has its top bit
// alone set, and each test is exact: a byte's result never borrows from
// its neighbour's, so the mask names only true candidates.
#include <stdint.h>
#include <string.h>

#include "search-vector.h"
#include "search.h"

namespace {

const uint64_t kOnes = 0x0101010101010101;
const uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
const uint64_t kHigh = 0x8080808080808080;
// Gathers the low bit of each byte into the top byte, byte i's as bit i.
const uint64_t kGather = 0x0102040810204080;

// A word holds the byte at the lowest address in its low bits on a
// little-endian processor, in its high bits on a big-endian one (s390x).
const bool kBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

struct Word {
  using Vec = uint64_t;
  static const size_t kBytes = 8;
  // Two words a turn, which test '@' alone first: the test of both bytes
  // takes twice the operations, and a turn that holds an '@' (one in
  // sixteen, in random bytes) then tests them for two words, not for more.
  static const size_t kTurnVectors = 2;
  static const bool kAtFirst = true;
  // Aligned: a processor may take an unaligned word a byte at a time, or
  // trap and have the system do it.
  static Vec load(const unsigned char *p) {
    Vec v;
    memcpy(&v, __builtin_assume_aligned(p, kBytes), kBytes);
    return v;
  }
  // The two words' bytes, shifted on by two in address order.
  static Vec two_on(const unsigned char *, Vec here, Vec next) {
    return kBigEndian ? here << 16 | next >> 48 : here >> 16 | next << 48;
  }
  static Vec splat(unsigned c) { return kOnes * c; }
  // The top bit of each byte that is zero: each byte's low seven bits plus
  // 0x7f reach its top bit unless all are zero, and never carry beyond it.
  static Vec zero_bytes(Vec x) { return ~(((x & kLow7) + kLow7) | x | kLow7); }
  static Vec equal(Vec a, Vec b) { return zero_bytes(a ^ b); }
  static Vec both(Vec a, Vec b) { return a & b; }
  static Vec either(Vec a, Vec b) { return a | b; }
  // The same sum with 0x7f - c reaches the top bit where the low seven
  // bits are above c; a byte of 0x80 and more has its own top bit set.
  static Vec at_most(Vec v, unsigned c) {
    return ~(((v & kLow7) + splat(0x7f - c)) | v) & kHigh;
  }
  static uint32_t mask(Vec v) {
    if constexpr (kBigEndian)
      v = __builtin_bswap64(v);
    return static_cast<uint32_t>(((v >> 7) * kGather) >> 56);
  }
  static bool any(Vec v) { return v != 0; }
};

// The bytes before the first aligned word, at most kBytes - 1.
size_t to_aligned(const unsigned char *p, const unsigned char *end) {
  const size_t head = -reinterpret_cast<uintptr_t>(p) % Word::kBytes;
  const size_t left = static_cast<size_t>(end - p);
  return head < left ? head : left;
}

}  // namespace

// The starts before the first aligned word are tried one by one.
const unsigned char *find_marker_word(const unsigned char *p,
                                      const unsigned char *end) {
  for (const unsigned char *a = p + to_aligned(p, end); p < a; p++)
    if (static_cast<size_t>(end - p) < kMarkerSize)
      return end;
    else if (is_marker(p))
      return p;
  return find_marker_with<Word>(p, end);
}

const unsigned char *find_terminator_word(const unsigned char *p,
                                          const unsigned char *end) {
  const unsigned char *a = p + to_aligned(p, end);
  const unsigned char *t = find_terminator_plain(p, a);
  if (t != a)
    return t;
  return find_terminator_with<Word>(a, end);
}
