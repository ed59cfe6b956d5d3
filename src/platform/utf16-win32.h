// Windows speaks UTF-16 where the tool speaks UTF-8: paths to open, and
// text for a console.
#ifndef IDSCAN_PLATFORM_UTF16_WIN32_H_
#define IDSCAN_PLATFORM_UTF16_WIN32_H_

#include <stddef.h>
#include <wchar.h>

// A Windows name is any string of UTF-16 units, whose surrogates need not
// pair. WTF-8 carries it in bytes without loss: UTF-8, where a lone
// surrogate too takes its three-byte form. Each of these converts up to
// and with the NUL, into at most `room` units or bytes at `out`, and
// returns how many it wrote: 0 if they do not fit.
size_t wtf8_from_utf16(const wchar_t *p, char *out, size_t room);
size_t utf16_from_wtf8(const char *p, wchar_t *out, size_t room);

// Converts the n UTF-8 bytes at p into at most `room` UTF-16 units at
// `out` and returns how many it wrote: 0 if they do not fit. A NUL among
// the bytes is converted too.
size_t utf8_to_utf16(const char *p, size_t n, wchar_t *out, size_t room);

// The most UTF-8 bytes one batch of console text is formed from.
const size_t kConsoleBatch = 4096;

// Forms the text a console is shown for the first of the n UTF-8 bytes at
// p: UTF-16, each line ending with CR LF, from at most kConsoleBatch bytes
// cut between characters. Writes it to `shown`, which has room for
// 2 * kConsoleBatch units, returns its length and sets *taken to the
// bytes it was formed from.
size_t console_text(const unsigned char *p, size_t n, wchar_t *shown,
                    size_t *taken);

#endif  // IDSCAN_PLATFORM_UTF16_WIN32_H_
