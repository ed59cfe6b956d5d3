// Writing, as each platform does it (write-*.cc).
#ifndef IDSCAN_PLATFORM_WRITE_H_
#define IDSCAN_PLATFORM_WRITE_H_

#include <stddef.h>

#include "outcome.h"

enum OutputKind {
  kReports,      // the bytes of files, as they stand
  kDiagnostics,  // the tool's own UTF-8 text
};

// Whether `fd` is a terminal (on Windows, a console).
bool is_terminal(int fd);

// Readies `fd` for write_some and returns the most bytes of whole lines
// one write to it holds so that the system writes them whole, whatever
// else writes there: PIPE_BUF on a pipe or a FIFO (on Windows, 4096 on a
// pipe); no limit (SIZE_MAX) elsewhere.
size_t ready_output(int fd, OutputKind kind);

// Writes [p, p + n) to `fd` and sets *done to how much of it went out
// (all of it where a failure is ignored): kDone, kReaderGone, or kCutShort
// with part of it or none, where a signal (on Windows, after an interrupt,
// the timer's thread) cut a write or its wait short, the output took only
// part, or it had no room and has been waited for (on POSIX, in
// wait_for, so that it need not wait in the write).
Outcome write_some(int fd, const unsigned char *p, size_t n, size_t *done);

// Whether the last byte written to `fd` left a line open: a line's start
// has gone out, and its end not yet.
bool line_open(int fd);

// The grace time's last write: a line end on standard output and standard
// error where a line is open and the output takes it at once (on Windows,
// where the timer's thread does not cut it short within a tick).
void end_open_lines();

#endif  // IDSCAN_PLATFORM_WRITE_H_
