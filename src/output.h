// The output side: report lines are gathered in a sink and written in large
// writes; on a terminal, control bytes are shown in a visible form.
#ifndef IDSCAN_OUTPUT_H_
#define IDSCAN_OUTPUT_H_

#include <stddef.h>
#include <string.h>

// A marker-dense file makes many short lines, and a system call per line
// costs more than the scan. The fuzzer's build makes it small, so that
// short inputs fill it.
#ifndef IDSCAN_SINK_SIZE
#define IDSCAN_SINK_SIZE (64 * 1024)
#endif
const size_t kSinkSize = IDSCAN_SINK_SIZE;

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
// Writes everything gathered so far.
void sink_flush(Sink *sink);
// Writes "could not open PATH" and a line end at once.
void sink_diagnostic(Sink *sink, const char *path);

// The slow paths of the inline functions below.
void sink_text_escaped(Sink *sink, const unsigned char *p, size_t n);
void sink_text_long(Sink *sink, const unsigned char *p, size_t n);
void sink_release_c2(Sink *sink);

// Report lines are made of these three, inline: a marker-dense file spends
// its time here.
inline void sink_put(Sink *sink, unsigned char c) {
  if (sink->used == kSinkSize)
    sink_flush(sink);
  sink->buf[sink->used++] = c;
}

// Text bytes, escaped on a terminal.
inline void sink_text(Sink *sink, const unsigned char *p, size_t n) {
  if (sink->escape) {
    sink_text_escaped(sink, p, n);
  } else if (n <= kSinkSize - sink->used) {
    memcpy(sink->buf + sink->used, p, n);
    sink->used += n;
  } else {
    sink_text_long(sink, p, n);
  }
}

inline void sink_tab(Sink *sink) { sink_put(sink, '\t'); }

inline void sink_end_line(Sink *sink) {
  if (sink->held_c2)
    sink_release_c2(sink);
  sink_put(sink, '\n');
}

// A whole report line: a tab, the n bytes at `text`, a line end. The byte
// before `text` (the marker's last) and everything up to `readable_end` may
// be read. A short line is copied with one fixed-size copy, which the
// compiler makes a few vector moves, from the marker's last byte on; the
// tab and the line end are then put over the marker's byte and the copy's
// tail.
inline void sink_line(Sink *sink, const unsigned char *text, size_t n,
                      const unsigned char *readable_end) {
  const size_t kQuick = 32;
  if (!sink->escape && n + 2 <= kQuick && kSinkSize - sink->used >= kQuick &&
      static_cast<size_t>(readable_end - (text - 1)) >= kQuick) {
    unsigned char *w = sink->buf + sink->used;
    memcpy(w, text - 1, kQuick);
    w[0] = '\t';
    w[n + 1] = '\n';
    sink->used += n + 2;
    return;
  }
  sink_tab(sink);
  sink_text(sink, text, n);
  sink_end_line(sink);
}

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
// Per platform: "could not open PATH" to `err`, standard error's sink.
void write_diagnostic(Sink *err, const char *path);

#endif  // IDSCAN_OUTPUT_H_
