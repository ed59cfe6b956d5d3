#include "utf16-win32.h"

#include <windows.h>

size_t utf8_to_utf16(const char *p, size_t n, wchar_t *out, size_t room) {
  if (n == 0)
    return 0;
  const int got = MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(n), out,
                                      static_cast<int>(room));
  return got > 0 ? static_cast<size_t>(got) : 0;
}
