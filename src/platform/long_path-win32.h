// Paths past Windows' plain length limit.
#ifndef IDSCAN_LONG_PATH_WIN32_H_
#define IDSCAN_LONG_PATH_WIN32_H_

#include <stddef.h>
#include <wchar.h>

// The longest path Windows accepts, in UTF-16 units, with its NUL.
const size_t kMaxWidePath = 32768;

// Returns the name to open `path` by: `path` itself where its absolute form
// fits the plain limit (MAX_PATH) or it is already extended ("\\?\") or a
// device ("\\.\"); otherwise "\\?\" and the absolute path ("\\?\UNC\"
// and "server\share\x" for "\\server\share\x"), written to `out`, which
// holds `out_size` units.
const wchar_t *openable_path(const wchar_t *path, wchar_t *out,
                             size_t out_size);

#endif  // IDSCAN_LONG_PATH_WIN32_H_
