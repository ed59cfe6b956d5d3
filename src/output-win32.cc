#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <windows.h>

#include "long_path-win32.h"
#include "output.h"

bool is_terminal(int fd) {
  DWORD mode;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return GetConsoleMode(h, &mode) != 0;
}

// The descriptors opened in text mode, whose line ends become CR LF, as
// Windows programs end their lines (standard output and standard error).
static unsigned text_mode;
const int kMaxTextFd = 32;

static bool in_text_mode(int fd) {
  return fd >= 0 && fd < kMaxTextFd && (text_mode >> fd & 1u) != 0;
}

// Line ends become CR LF here rather than in the runtime's text mode,
// which writes in pieces of its own size: each write of whole lines stays
// one write. Windows documents no size up to which a pipe takes a write
// whole.
size_t open_output(int fd) {
  if (fd >= 0 && fd < kMaxTextFd && _setmode(fd, _O_BINARY) == _O_TEXT)
    text_mode |= 1u << fd;
  return SIZE_MAX;
}

// Writes with WriteFile, whose errors tell a reader that has gone (a pipe
// broken, being closed, or no longer connected) from other failures; the
// runtime's write maps some of them to errors that do not.
static bool write_raw(int fd, const unsigned char *p, size_t n) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const size_t kMaxWrite = 1u << 30;
  while (n > 0) {
    DWORD done = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(n < kMaxWrite ? n : kMaxWrite),
                   &done, nullptr)) {
      const DWORD error = GetLastError();
      return error != ERROR_BROKEN_PIPE && error != ERROR_NO_DATA &&
             error != ERROR_PIPE_NOT_CONNECTED;  // a full disk: ignored
    }
    if (done == 0)
      return true;
    p += done;
    n -= done;
  }
  return true;
}

static unsigned char crlf[2 * kSinkSize];

bool write_all(int fd, const unsigned char *p, size_t n) {
  if (!in_text_mode(fd))
    return write_raw(fd, p, n);
  while (n > 0) {
    size_t used = 0;
    size_t taken = 0;
    for (; taken < n && used + 2 <= sizeof crlf; taken++) {
      if (p[taken] == '\n')
        crlf[used++] = '\r';
      crlf[used++] = p[taken];
    }
    if (!write_raw(fd, crlf, used))
      return false;
    p += taken;
    n -= taken;
  }
  return true;
}

// A console shows UTF-16 written with WriteConsoleW whatever its code page;
// bytes written to it would be shown in that code page.
static void write_console(HANDLE console, const wchar_t *text, bool escape) {
  const size_t kChunk = 1024;
  wchar_t shown[kChunk + 4];
  size_t used = 0;
  DWORD written;
  for (; *text != 0; text++) {
    char form[4];
    size_t n = escape ? visible_control(*text, form) : 0;
    if (n == 0)
      shown[used++] = *text;
    for (size_t i = 0; i < n; i++)
      shown[used++] = static_cast<wchar_t>(form[i]);
    if (used >= kChunk) {
      WriteConsoleW(console, shown, static_cast<DWORD>(used), &written,
                    nullptr);
      used = 0;
    }
  }
  WriteConsoleW(console, shown, static_cast<DWORD>(used), &written, nullptr);
}

void write_diagnostic(Sink *err, const char *path) {
  if (!err->escape) {  // redirected: UTF-8, as the path came
    sink_diagnostic(err, path);
    return;
  }
  static wchar_t wide[kMaxWidePath];
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, kMaxWidePath);
  write_console(h, L"could not open ", false);
  write_console(h, wide, true);
  write_console(h, L"\r\n", false);
}
