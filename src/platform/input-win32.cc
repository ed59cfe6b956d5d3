#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "input.h"
#include "long_path-win32.h"
#include "utf16-win32.h"
#include "wait-win32.h"

static wchar_t wide_path[kMaxWidePath];
static wchar_t extended[kMaxWidePath];

// The input open overlapped, if any: one file is scanned at a time.
static HANDLE overlapped_input = INVALID_HANDLE_VALUE;

// Share everything, so that a file another program is still writing can be
// scanned, whether or not that program lets it be renamed or deleted (as
// log writers do), and so that scanning never stops another program from
// renaming or deleting it. Never create a file. A directory does not open
// without backup semantics.
static HANDLE open_shared(const wchar_t *path, DWORD flags) {
  const DWORD kShareAll =
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return CreateFileW(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

// A read of a file on disk never waits. Anything else (a pipe, a FIFO, a
// device) is opened again overlapped, so that an interrupt can end a
// read's wait: wine cancels no synchronous read of a FIFO. Where it cannot
// be (a named pipe's only instance), its reads stay synchronous, which the
// ticker cuts short after an interrupt. A file on disk stays synchronous:
// overlapped, reading one was measured 2.7 times slower under wine.
static HANDLE open_to_scan(const wchar_t *path) {
  HANDLE h = open_shared(path, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_DISK)
    return h;
  HANDLE again = open_shared(path, FILE_FLAG_OVERLAPPED);
  if (again == INVALID_HANDLE_VALUE)
    return h;
  CloseHandle(h);
  overlapped_input = again;
  return again;
}

Outcome open_input(const char *path, Input *in) {
  if (utf16_from_wtf8(path, wide_path, kMaxWidePath) == 0)
    return kNoFile;
  HANDLE h = open_to_scan(openable_path(wide_path, extended, kMaxWidePath));
  if (h == INVALID_HANDLE_VALUE)
    return kNoFile;
  int fd =
      _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    overlapped_input = INVALID_HANDLE_VALUE;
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

// An overlapped read, waited for together with the interrupt: false where
// the interrupt cancelled it. A pipe takes no place to read from.
static bool read_overlapped(HANDLE h, unsigned char *buf, size_t size, DWORD *n,
                            bool *read) {
  static HANDLE done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED io = {};
  io.hEvent = done_event;  // which ReadFile resets
  *read = ReadFile(h, buf, static_cast<DWORD>(size), nullptr, &io) != 0;
  if (!*read && GetLastError() != ERROR_IO_PENDING)
    return true;
  const bool ended = wait_for_io(h, &io);
  *read = GetOverlappedResult(h, &io, n, TRUE) != 0;
  return ended || *read || GetLastError() != ERROR_OPERATION_ABORTED;
}

// ReadFile rather than the runtime's read, whose errors do not tell a read
// cut short.
Outcome read_input(Input *in, unsigned char *buf, size_t size, size_t *got) {
  *got = 0;
  if (interrupted())
    return kCutShort;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(in->fd));
  DWORD n = 0;
  bool read = false;
  DWORD error = 0;
  if (h == overlapped_input) {
    if (!read_overlapped(h, buf, size, &n, &read))
      return kCutShort;
  } else {
    cut_short_after_interrupt([&] {
      read = ReadFile(h, buf, static_cast<DWORD>(size), &n, nullptr) != 0;
      error = GetLastError();
    });
    if (!read && error == ERROR_OPERATION_ABORTED)
      return kCutShort;
  }
  if (read && n > 0) {
    *got = n;
    return kDone;
  }
  return kEnded;  // the end, a pipe whose writer closed, a read error
}

void close_input(const Input *in) {
  if (reinterpret_cast<HANDLE>(_get_osfhandle(in->fd)) == overlapped_input)
    overlapped_input = INVALID_HANDLE_VALUE;
  _close(in->fd);
}
