#include "long_path-win32.h"

#include <string.h>
#include <windows.h>

static bool starts_with(const wchar_t *s, const wchar_t *prefix) {
  return wcsncmp(s, prefix, wcslen(prefix)) == 0;
}

const wchar_t *openable_path(const wchar_t *path, wchar_t *out,
                             size_t out_size) {
  // The extended form skips all normalisation, so it is given the absolute
  // path with "." and ".." resolved and '/' turned into '\'.
  const wchar_t kExtended[] = L"\\\\?\\";
  const wchar_t kExtendedUnc[] = L"\\\\?\\UNC\\";
  const size_t kRoom = wcslen(kExtendedUnc);
  if (starts_with(path, kExtended) || starts_with(path, L"\\\\.\\"))
    return path;
  wchar_t *full = out + kRoom;
  DWORD room = static_cast<DWORD>(out_size - kRoom);
  DWORD n = GetFullPathNameW(path, room, full, nullptr);
  if (n == 0 || n >= room || n < MAX_PATH)
    return path;  // short enough, or beyond help: CreateFileW decides
  if (starts_with(full, kExtended) || starts_with(full, L"\\\\.\\"))
    return path;
  if (starts_with(full, L"\\\\")) {
    // \\server\share\x becomes \\?\UNC\server\share\x.
    memmove(out + wcslen(kExtendedUnc), full + 2, (n - 2 + 1) * sizeof *out);
    memcpy(out, kExtendedUnc, wcslen(kExtendedUnc) * sizeof *out);
  } else {
    memmove(out + wcslen(kExtended), full, (n + 1) * sizeof *out);
    memcpy(out, kExtended, wcslen(kExtended) * sizeof *out);
  }
  return out;
}
