#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <windows.h>

#include "open_line.h"
#include "utf16-win32.h"
#include "write.h"

bool is_terminal(int fd) {
  DWORD mode;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return GetConsoleMode(h, &mode) != 0;
}

// The descriptors opened in text mode, whose line ends become CR LF, as
// Windows programs end their lines (standard output and standard error);
// and those that are a console shown the tool's own text, in UTF-16.
static unsigned text_mode;
static unsigned unicode_console;
const int kMaxTextFd = 32;

static bool has(unsigned set, int fd) {
  return fd >= 0 && fd < kMaxTextFd && (set >> fd & 1u) != 0;
}

// Line ends become CR LF here rather than in the runtime's text mode,
// which writes in chunks of its own size: each write of whole lines stays
// one write. Windows documents no size up to which a pipe takes a write
// whole.
size_t ready_output(int fd, OutputKind kind) {
  if (fd >= 0 && fd < kMaxTextFd) {
    if (_setmode(fd, _O_BINARY) == _O_TEXT)
      text_mode |= 1u << fd;
    if (kind == kDiagnostics && is_terminal(fd))
      unicode_console |= 1u << fd;
  }
  return SIZE_MAX;
}

// Writes with WriteFile, whose errors tell a reader that has gone (a pipe
// broken, being closed, or no longer connected) from other failures; the
// runtime's write maps some of them to errors that do not. A console
// program's interrupt cuts no write short: the handler's grace time ends
// one that blocks.
static Outcome write_raw(HANDLE h, const unsigned char *p, size_t n) {
  const size_t kMaxWrite = 1u << 30;
  while (n > 0) {
    DWORD done = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(n < kMaxWrite ? n : kMaxWrite),
                   &done, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
          error == ERROR_PIPE_NOT_CONNECTED)
        return kReaderGone;
      return kDone;  // a full disk: ignored
    }
    if (done == 0)
      break;
    p += done;
    n -= done;
  }
  return kDone;
}

// A console shows UTF-16 written with WriteConsoleW whatever its code page;
// bytes written to it would be shown in that code page.
static Outcome write_console(HANDLE console, const unsigned char *p, size_t n) {
  static wchar_t shown[2 * kConsoleBatch];
  while (n > 0) {
    size_t taken;
    const size_t used = console_text(p, n, shown, &taken);
    DWORD written;
    WriteConsoleW(console, shown, static_cast<DWORD>(used), &written, nullptr);
    p += taken;
    n -= taken;
  }
  return kDone;
}

// Twice the output side's buffer (the build's IDSCAN_SINK_SIZE): whatever
// one write of whole lines from there holds goes out as one write here,
// however many line ends it has.
static unsigned char crlf[2 * IDSCAN_SINK_SIZE];

// Writes [p, p + n) with CR LF line ends, each write ending at a line end
// where the buffer holds one; sets *taken to the bytes of p that went out.
static Outcome write_crlf(HANDLE h, const unsigned char *p, size_t n,
                          size_t *taken) {
  size_t used = 0;
  size_t at = 0;
  size_t whole_used = 0;  // through the last line end, in crlf and in p
  size_t whole_at = 0;
  for (; at < n && used + 2 <= sizeof crlf; at++) {
    if (p[at] == '\n')
      crlf[used++] = '\r';
    crlf[used++] = p[at];
    if (p[at] == '\n') {
      whole_used = used;
      whole_at = at + 1;
    }
  }
  if (at < n && whole_at > 0) {  // the buffer ran out: up to a line end
    used = whole_used;
    at = whole_at;
  }
  *taken = at;
  return write_raw(h, crlf, used);
}

static Outcome write_text(int fd, HANDLE h, const unsigned char *p, size_t n) {
  if (has(unicode_console, fd))
    return write_console(h, p, n);
  if (!has(text_mode, fd))
    return write_raw(h, p, n);
  while (n > 0) {
    size_t taken;
    const Outcome outcome = write_crlf(h, p, n, &taken);
    if (outcome != kDone)
      return outcome;
    p += taken;
    n -= taken;
  }
  return kDone;
}

Outcome write_some(int fd, const unsigned char *p, size_t n, size_t *done) {
  *done = n;
  const Outcome outcome =
      write_text(fd, reinterpret_cast<HANDLE>(_get_osfhandle(fd)), p, n);
  if (outcome == kDone && n > 0)
    note_last_byte(fd, p[n - 1]);
  return outcome;
}

// Only into a file on disk, which takes a write at once; a line end from
// this thread into a pipe would wait behind the main thread's write.
void end_open_lines() {
  static const unsigned char kCrLf[] = {'\r', '\n'};
  for (int fd = 1; fd <= 2; fd++) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    const bool with_cr = has(text_mode, fd);
    if (line_open(fd) && GetFileType(h) == FILE_TYPE_DISK)
      write_raw(h, with_cr ? kCrLf : kCrLf + 1, with_cr ? 2 : 1);
  }
}
