#include "long_path-win32.h"

#include <string.h>
#include <windows.h>

static bool starts_with(const wchar_t *s, const wchar_t *prefix) {
  return wcsncmp(s, prefix, wcslen(prefix)) == 0;
}

// Forms that open as they are: extended, and devices.
static bool is_extended_or_device(const wchar_t *path) {
  return starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\");
}

// Writes `prefix` and then [from, from + n] (its NUL included) to `out`;
// `from` may lie inside `out`, after the prefix's room.
static void prefixed(wchar_t *out, const wchar_t *prefix, const wchar_t *from,
                     size_t n) {
  const size_t length = wcslen(prefix);
  memmove(out + length, from, (n + 1) * sizeof *out);
  memcpy(out, prefix, length * sizeof *out);
}

const wchar_t *openable_path(const wchar_t *path, wchar_t *out,
                             size_t out_size) {
  // The extended form skips all normalisation, so it is given the absolute
  // path with "." and ".." resolved and '/' turned into '\'.
  const wchar_t kExtended[] = L"\\\\?\\";
  const wchar_t kExtendedUnc[] = L"\\\\?\\UNC\\";
  if (is_extended_or_device(path))
    return path;
  const size_t kRoom = wcslen(kExtendedUnc);
  wchar_t *full = out + kRoom;
  DWORD room = static_cast<DWORD>(out_size - kRoom);
  DWORD n = GetFullPathNameW(path, room, full, nullptr);
  if (n == 0 || n >= room || n < MAX_PATH || is_extended_or_device(full))
    return path;  // short enough, or beyond help: CreateFileW decides
  if (starts_with(full, L"\\\\"))  // \\server\share\x: \\?\UNC\server\share\x
    prefixed(out, kExtendedUnc, full + 2, n - 2);
  else
    prefixed(out, kExtended, full, n);
  return out;
}
