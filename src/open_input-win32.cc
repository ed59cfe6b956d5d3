#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "open_input.h"

// The longest path Windows accepts, in UTF-16 units, with its NUL.
const int kMaxWidePath = 32768;

static wchar_t wide_path[kMaxWidePath];

FILE *open_input(const char *path) {
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide_path, kMaxWidePath) == 0)
    return nullptr;
  // Share reading and writing, so that a file another program is still
  // writing can be scanned; never create a file.
  HANDLE h =
      CreateFileW(wide_path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return nullptr;
  int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE *in = _fdopen(fd, "rb");
  if (in == nullptr)
    _close(fd);
  return in;
}
