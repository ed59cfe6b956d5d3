/*
 * Converts between the tool's bytes and UTF-16. The two WTF-8 functions go code point by code
 * point up to the NUL and carry lone surrogates through, so a name survives the round trip.
 * Counted text goes through the system's own converter instead. console_text builds on that one,
 * and its caller loops, moving on by the bytes reported as taken.
 */
#include "utf16-win32.h"

#include <windows.h>

size_t utf8_to_utf16(const char *p, size_t n, wchar_t *out, size_t room) {
  if (n == 0)
    return 0;
  const int got = MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), out,
                                      static_cast<int>(room));
  return got > 0 ? static_cast<size_t>(got) : 0;
}

const unsigned kSurrogates = 0xD800;
const unsigned kLowSurrogates = 0xDC00;
const unsigned kPastSurrogates = 0xE000;
const unsigned kPastBmp = 0x10000;

static bool is_high(unsigned unit) {
  return unit >= kSurrogates && unit < kLowSurrogates;
}

static bool is_low(unsigned unit) {
  return unit >= kLowSurrogates && unit < kPastSurrogates;
}

// The bytes of one code point, a lone surrogate as any other below 0x10000.
static size_t encode(unsigned point, char *out) {
  if (point < 0x80) {
    out[0] = static_cast<char>(point);
    return 1;
  }
  if (point < 0x800) {
    out[0] = static_cast<char>(0xC0 | point >> 6);
    out[1] = static_cast<char>(0x80 | (point & 0x3F));
    return 2;
  }
  if (point < kPastBmp) {
    out[0] = static_cast<char>(0xE0 | point >> 12);
    out[1] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | point >> 18);
  out[1] = static_cast<char>(0x80 | (point >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (point & 0x3F));
  return 4;
}

size_t wtf8_from_utf16(const wchar_t *p, char *out, size_t room) {
  const size_t kLongest = 4;
  size_t used = 0;
  for (size_t at = 0;; at++) {
    unsigned point = p[at];
    // Reading p[at + 1] stays inside the string: a high surrogate is not the NUL, so at least the
    // NUL follows. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (is_high(point) && is_low(p[at + 1])) {
      point = kPastBmp + ((point - kSurrogates) << 10) +
              (static_cast<unsigned>(p[at + 1]) - kLowSurrogates);
      at++;
    }
    // Asks for the longest form whatever the code point, so even the NUL needs four bytes left.
    if (used + kLongest > room)
      return 0;
    used += encode(point, out + used);
    if (point == 0)
      return used;
  }
}

size_t utf16_from_wtf8(const char *p, wchar_t *out, size_t room) {
  const auto *b = reinterpret_cast<const unsigned char *>(p);
  size_t used = 0;
  for (size_t at = 0;;) {
    const unsigned lead = b[at];
    const size_t length = lead < 0xC0   ? 1
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                                        : 4;
    const unsigned kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
    // Drops the length marker from the lead byte: E2 82 AC gives 2, then 0x82, then 0x20AC.
    unsigned point = lead & kLeadBits[length - 1];
    for (size_t i = 1; i < length; i++)
      point = point << 6 | (b[at + i] & 0x3Fu);
    at += length;
    if (used + 2 > room)
      return 0;
    if (point >= kPastBmp) {
      out[used++] =
          static_cast<wchar_t>(kSurrogates + ((point - kPastBmp) >> 10));
      out[used++] = static_cast<wchar_t>(kLowSurrogates + (point & 0x3FF));
    } else {
      // A lone surrogate goes out unchanged here.
      out[used++] = static_cast<wchar_t>(point);
    }
    if (point == 0)
      return used;
  }
}

size_t console_text(const unsigned char *p, size_t n, wchar_t *shown,
                    size_t *taken) {
  // Static, so calls must not overlap.
  static wchar_t wide[kConsoleBatch];
  size_t take = n < kConsoleBatch ? n : kConsoleBatch;
  // p[take] is the first byte left out; a continuation byte there means the cut splits a
  // character. With E2 82 AC starting at byte 4095, take drops from 4096 to 4095. Stopping at 1
  // keeps the caller moving.
  while (take < n && take > 1 && (p[take] & 0xC0) == 0x80)
    take--;  // a UTF-8 continuation byte
  const size_t units = utf8_to_utf16(reinterpret_cast<const char *>(p), take,
                                     wide, kConsoleBatch);
  size_t used = 0;
  for (size_t i = 0; i < units; i++) {
    // Each unit becomes at most two, hence the size of `shown`.
    if (wide[i] == L'\n')
      shown[used++] = L'\r';
    shown[used++] = wide[i];
  }
  *taken = take;
  return used;
}
