// The sink the scan core writes report lines into: a buffer that the
// output side empties. The core asks for room and commits what it wrote
// there; whether text is escaped is decided here and nowhere else.
#ifndef IDSCAN_CORE_SINK_H_
#define IDSCAN_CORE_SINK_H_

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
  int fd;  // where the output side writes
  // The most one write may hold: on a pipe, what the system writes whole.
  size_t write_limit;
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

// The room sink_flush leaves, and so the most sink_reserve may ask for.
const size_t kSinkRoom = 64;

// The output side's (output.cc): makes room by writing out the whole lines
// gathered (a line longer than the buffer goes out in pieces); and adds n
// bytes at p that do not fit in the room there is.
void sink_flush(Sink *sink);
void sink_text_long(Sink *sink, const unsigned char *p, size_t n);

// The slow paths of the inline functions below (sink.cc).
void sink_text_escaped(Sink *sink, const unsigned char *p, size_t n);
void sink_release_c2(Sink *sink);

// Room for report bytes written as they stand: makes room for at least n
// (no more than kSinkRoom) and returns where they go, or returns null when
// the sink escapes, so that text must go through sink_text.
inline unsigned char *sink_reserve(Sink *sink, size_t n) {
  if (sink->escape)
    return nullptr;
  if (kSinkSize - sink->used < n)
    sink_flush(sink);
  return sink->buf + sink->used;
}

// How much may be written where sink_reserve pointed.
inline size_t sink_room(const Sink *sink) { return kSinkSize - sink->used; }

// Takes in n bytes written where sink_reserve pointed.
inline void sink_commit(Sink *sink, size_t n) { sink->used += n; }

// A byte that is never escaped: a tab, a line end, a visible form.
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

// The visible form of a control character (C0 but TAB, DEL, C1): "^[" for
// ESC, "^?" for DEL, "M-^[" for U+009B, as `cat -v` shows them. Writes it
// to `out` (at least 4 bytes) and returns its length, or returns 0 for any
// other character.
size_t visible_control(unsigned c, char *out);

#endif  // IDSCAN_CORE_SINK_H_
