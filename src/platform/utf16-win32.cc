/*
 * Converts UTF-8 through MultiByteToWideChar and cuts console text into batches; the caller steps
 * on by *taken until no bytes remain.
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

size_t console_text(const unsigned char *p, size_t n, wchar_t *shown,
                    size_t *taken) {
  static wchar_t wide[kConsoleBatch];
  size_t take = n < kConsoleBatch ? n : kConsoleBatch;
  // With a three-byte character starting at 4095, take drops from 4096 to 4095; stopping at 1
  // keeps the caller advancing through malformed bytes.
  while (take < n && take > 1 && (p[take] & 0xC0) == 0x80)
    take--;  // a UTF-8 continuation byte
  // No UTF-8 byte yields more than one unit, so `wide` has room.
  const size_t units = utf8_to_utf16(reinterpret_cast<const char *>(p), take,
                                     wide, kConsoleBatch);
  size_t used = 0;
  for (size_t i = 0; i < units; i++) {
    if (wide[i] == L'\n')
      shown[used++] = L'\r';
    shown[used++] = wide[i];
  }
  *taken = take;
  return used;
}
