#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <windows.h>

#include "open_line.h"
#include "sizes.h"
#include "utf16-win32.h"
#include "wait-win32.h"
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
// one write. Into a pipe, whole lines of at most kWindowsPipeWrite a
// write, their CR LF line ends included.
size_t ready_output(int fd, OutputKind kind) {
  if (fd >= 0 && fd < kMaxTextFd) {
    if (_setmode(fd, _O_BINARY) == _O_TEXT)
      text_mode |= 1u << fd;
    if (kind == kDiagnostics && is_terminal(fd))
      unicode_console |= 1u << fd;
  }
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (GetFileType(h) != FILE_TYPE_PIPE)
    return SIZE_MAX;
  // In text mode the lines may be all LF, each of them two bytes out.
  return has(text_mode, fd) ? kWindowsPipeWrite / 2 : kWindowsPipeWrite;
}

// Writes with WriteFile, whose errors tell a reader that has gone (a pipe
// broken, being closed, or no longer connected) from other failures; the
// runtime's write maps some of them to errors that do not. After an
// interrupt a write that waits is cut short (kCutShort); *wrote tells how
// much went out.
static Outcome write_raw(HANDLE h, const unsigned char *p, size_t n,
                         size_t *wrote) {
  const size_t kMaxWrite = 1u << 30;
  *wrote = 0;
  while (*wrote < n) {
    const size_t left = n - *wrote;
    DWORD done = 0;
    BOOL written = FALSE;
    DWORD error = 0;
    cut_short_after_interrupt([&] {
      written =
          WriteFile(h, p + *wrote,
                    static_cast<DWORD>(left < kMaxWrite ? left : kMaxWrite),
                    &done, nullptr);
      error = GetLastError();
    });
    *wrote += done;
    if (!written) {
      if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
          error == ERROR_PIPE_NOT_CONNECTED)
        return kReaderGone;
      if (error == ERROR_OPERATION_ABORTED)
        return kCutShort;
      *wrote = n;
      return kDone;  // a full disk: ignored
    }
    if (done == 0)
      break;
  }
  *wrote = n;
  return kDone;
}

// A console shows UTF-16 written with WriteConsoleW whatever its code page;
// bytes written to it would be shown in that code page. A console that
// does not take it (paused, on Windows) is waited for until an interrupt.
static Outcome write_console(HANDLE console, const unsigned char *p, size_t n,
                             size_t *wrote) {
  static wchar_t shown[2 * kConsoleBatch];
  *wrote = 0;
  while (*wrote < n) {
    size_t taken;
    const size_t used = console_text(p + *wrote, n - *wrote, shown, &taken);
    BOOL written = FALSE;
    cut_short_after_interrupt([&] {
      DWORD units;
      written = WriteConsoleW(console, shown, static_cast<DWORD>(used), &units,
                              nullptr);
    });
    if (!written && GetLastError() == ERROR_OPERATION_ABORTED)
      return kCutShort;
    *wrote += taken;
  }
  return kDone;
}

// Twice the output side's buffer: whatever one write of whole lines from
// there holds goes out as one write here, however many line ends it has.
static unsigned char crlf[2 * kSinkSize];

// The descriptors whose last write ended between a CR and its LF: a cancel
// may leave part of a write (a pipe on Windows takes part of a write and
// waits for the rest), and the next write then starts with that LF alone,
// so that the line comes out once and whole.
static unsigned lf_due;

// How many of the bytes at p went out in the first `wrote` bytes of their
// CR LF form, where the first byte is an LF whose CR has gone out already
// if `cr_gone`; sets *split where the last of them to go out was a CR
// without its LF.
static size_t taken_by(const unsigned char *p, size_t wrote, bool cr_gone,
                       bool *split) {
  size_t at = 0;
  *split = false;
  for (size_t used = 0; used < wrote; at++) {
    const size_t cost = p[at] == '\n' && !(at == 0 && cr_gone) ? 2 : 1;
    if (used + cost > wrote) {
      *split = true;
      break;
    }
    used += cost;
  }
  return at;
}

// Writes [p, p + n) with CR LF line ends, each write ending at a line end
// where the buffer holds one; sets *taken to the bytes of p that went out.
static Outcome write_crlf(int fd, HANDLE h, const unsigned char *p, size_t n,
                          size_t *taken) {
  const bool cr_gone = has(lf_due, fd) && p[0] == '\n';
  size_t used = 0;
  size_t at = 0;
  size_t whole_used = 0;  // through the last line end, in crlf and in p
  size_t whole_at = 0;
  for (; at < n && used + 2 <= sizeof crlf; at++) {
    if (p[at] == '\n' && !(at == 0 && cr_gone))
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
  size_t wrote;
  const Outcome outcome = write_raw(h, crlf, used, &wrote);
  bool split = false;
  *taken = wrote == used ? at : taken_by(p, wrote, cr_gone, &split);
  if (split || (cr_gone && *taken == 0))
    lf_due |= 1u << fd;
  else
    lf_due &= ~(1u << fd);
  return outcome;
}

static Outcome write_text(int fd, HANDLE h, const unsigned char *p, size_t n,
                          size_t *done) {
  if (has(unicode_console, fd))
    return write_console(h, p, n, done);
  if (!has(text_mode, fd))
    return write_raw(h, p, n, done);
  *done = 0;
  while (*done < n) {
    size_t taken;
    const Outcome outcome = write_crlf(fd, h, p + *done, n - *done, &taken);
    *done += taken;
    if (outcome != kDone)
      return outcome;
  }
  return kDone;
}

Outcome write_some(int fd, const unsigned char *p, size_t n, size_t *done) {
  const Outcome outcome =
      write_text(fd, reinterpret_cast<HANDLE>(_get_osfhandle(fd)), p, n, done);
  if (outcome == kReaderGone)
    *done = n;
  else if (*done > 0)
    note_last_byte(fd, p[*done - 1]);
  return outcome;
}

// On the main thread, once the grace time is over: where the output does
// not take the line end at once, the ticker cuts its write short.
void end_open_lines() {
  static const unsigned char kLf[] = {'\n'};
  for (int fd = 1; fd <= 2; fd++) {
    size_t done;
    if (line_open(fd))
      write_some(fd, kLf, 1, &done);
  }
}
