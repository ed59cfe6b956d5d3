// The output side: report lines are gathered in a sink and written in large
// writes; on a terminal, control bytes are shown in a visible form.
#ifndef IDSCAN_OUTPUT_H_
#define IDSCAN_OUTPUT_H_

#include <stddef.h>

// A marker-dense file makes many short lines, and a system call per line
// costs more than the scan.
const size_t kSinkSize = 64 * 1024;

struct Sink {
  int fd;
  // Show control bytes in caret notation: the output is a terminal.
  bool escape;
  // The reader has gone: nothing more can be delivered.
  bool gone;
  // A UTF-8 lead byte C2 held back until the next byte tells whether the
  // pair is a C1 control.
  bool held_c2;
  size_t used;
  unsigned char buf[kSinkSize];
};

// Sets up `sink` to write to `fd`, deciding once whether to escape.
void sink_open(Sink *sink, int fd);
// Text bytes, escaped on a terminal.
void sink_text(Sink *sink, const unsigned char *p, size_t n);
void sink_tab(Sink *sink);
void sink_end_line(Sink *sink);
// Writes everything gathered so far.
void sink_flush(Sink *sink);
// Writes "could not open PATH" and a line end at once.
void sink_diagnostic(Sink *sink, const char *path);

// The visible form of a control character (C0 but TAB, DEL, C1): "^[" for
// ESC, "^?" for DEL, "M-^[" for U+009B, as `cat -v` shows them. Writes it
// to `out` (at least 4 bytes) and returns its length, or returns 0 for any
// other character.
size_t visible_control(unsigned c, char *out);

// Per platform: whether `fd` is a terminal (on Windows, a console).
bool is_terminal(int fd);
// Per platform: writes all of [p, p + n) to `fd`, waiting while the output
// cannot take more. Returns false once the reader has gone; other failures
// are ignored.
bool write_all(int fd, const unsigned char *p, size_t n);
// Per platform: "could not open PATH" on standard error.
void write_diagnostic(const char *path);

#endif  // IDSCAN_OUTPUT_H_
