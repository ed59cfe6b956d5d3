#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "input.h"
#include "long_path-win32.h"
#include "utf16-win32.h"
#include "wait-win32.h"

static wchar_t wide_path[kMaxWidePath];
static wchar_t extended[kMaxWidePath];

Outcome open_input(const char *path, Input *in) {
  if (utf16_from_wtf8(path, wide_path, kMaxWidePath) == 0)
    return kNoFile;
  // Share everything, so that a file another program is still writing can
  // be scanned, whether or not that program lets it be renamed or deleted
  // (as log writers do), and so that scanning never stops another program
  // from renaming or deleting it. Never create a file. A directory does
  // not open without backup semantics. Overlapped, so that an interrupt
  // can end the wait of a read (wine cancels no synchronous read of a
  // FIFO).
  const DWORD kShareAll =
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(openable_path(wide_path, extended, kMaxWidePath),
                         GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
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
// cut short. An overlapped read says where it starts, and moves no file's
// place: the place is kept in the file, as for any other read (a pipe has
// none, and takes any).
Outcome read_input(Input *in, unsigned char *buf, size_t size, size_t *got) {
  *got = 0;
  if (interrupted())
    return kCutShort;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(in->fd));
  static HANDLE done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  LARGE_INTEGER at = {};
  SetFilePointerEx(h, at, &at, FILE_CURRENT);
  OVERLAPPED io = {};
  io.Offset = at.LowPart;
  io.OffsetHigh = static_cast<DWORD>(at.HighPart);
  io.hEvent = done_event;  // which ReadFile resets
  DWORD n = 0;
  bool read = ReadFile(h, buf, static_cast<DWORD>(size), nullptr, &io) != 0;
  if (!read && GetLastError() == ERROR_IO_PENDING) {
    const bool ended = wait_for_io(h, &io);
    read = GetOverlappedResult(h, &io, &n, TRUE) != 0;
    if (!ended && !read && GetLastError() == ERROR_OPERATION_ABORTED)
      return kCutShort;
  } else if (read) {
    read = GetOverlappedResult(h, &io, &n, FALSE) != 0;
  }
  if (read && n > 0) {
    at.QuadPart += n;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    *got = n;
    return kDone;
  }
  return kEnded;  // the end, a pipe whose writer closed, a read error
}

void close_input(const Input *in) { _close(in->fd); }
