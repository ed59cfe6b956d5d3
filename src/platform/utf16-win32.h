// Windows speaks UTF-16 where the tool speaks UTF-8: paths to open, and
// text for a console.
#ifndef IDSCAN_PLATFORM_UTF16_WIN32_H_
#define IDSCAN_PLATFORM_UTF16_WIN32_H_

#include <stddef.h>
#include <wchar.h>

// Converts the n UTF-8 bytes at p into at most `room` UTF-16 units at
// `out` and returns how many it wrote: 0 if they do not fit. A NUL among
// the bytes is converted too.
size_t utf8_to_utf16(const char *p, size_t n, wchar_t *out, size_t room);

#endif  // IDSCAN_PLATFORM_UTF16_WIN32_H_
