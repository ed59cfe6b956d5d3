#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "input.h"
#include "long_path-win32.h"

static wchar_t wide_path[kMaxWidePath];
static wchar_t extended[kMaxWidePath];

bool open_input(const char *path, Input *in) {
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide_path, kMaxWidePath) == 0)
    return false;
  // Share everything, so that a file another program is still writing can
  // be scanned, whether or not that program lets it be renamed or deleted
  // (as log writers do), and so that scanning never stops another program
  // from renaming or deleting it. Never create a file. A directory does
  // not open without backup semantics.
  const DWORD kShareAll =
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(openable_path(wide_path, extended, kMaxWidePath),
                         GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return false;
  }
  in->fd = fd;
  in->not_a_file = false;  // a directory does not open at all
  return true;
}

// Opening waits on nothing here, so opening and closing tells.
bool input_openable(const char *path) {
  Input in;
  if (!open_input(path, &in))
    return false;
  close_input(&in);
  return true;
}

ptrdiff_t read_input(Input *in, unsigned char *buf, size_t size) {
  return _read(in->fd, buf, static_cast<unsigned>(size));
}

void close_input(const Input *in) { _close(in->fd); }
