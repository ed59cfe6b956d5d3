#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <windows.h>

#include "input.h"
#include "long_path-win32.h"
#include "utf16-win32.h"
#include "wait-win32.h"

static wchar_t wide_path[kMaxWidePath];
static wchar_t extended[kMaxWidePath];

Outcome open_input(const char *path, Input *in) {
  if (utf8_to_utf16(path, strlen(path) + 1, wide_path, kMaxWidePath) == 0)
    return kNoFile;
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
    return kNoFile;
  int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return kNoFile;
  }
  in->fd = fd;  // a directory does not open at all
  return kDone;
}

// Opening waits on nothing here, so opening and closing tells.
Outcome try_input(const char *path) {
  Input in;
  const Outcome opened = open_input(path, &in);
  if (opened == kDone)
    close_input(&in);
  return opened;
}

// ReadFile rather than the runtime's read, whose errors do not tell a read
// cut short by the interrupt's thread.
Outcome read_input(Input *in, unsigned char *buf, size_t size, size_t *got) {
  *got = 0;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(in->fd));
  DWORD n = 0;
  BOOL read = FALSE;
  DWORD error = 0;
  if (!wait_unless_interrupted([&] {
        read = ReadFile(h, buf, static_cast<DWORD>(size), &n, nullptr);
        error = GetLastError();
      }))
    return kCutShort;
  if (read && n > 0) {
    *got = n;
    return kDone;
  }
  if (!read && error == ERROR_OPERATION_ABORTED)
    return kCutShort;
  return kEnded;  // the end, a pipe whose writer closed, a read error
}

void close_input(const Input *in) { _close(in->fd); }
