// The sink the scan core writes report lines into: a buffer, the state of
// its escaping, and a span of the input that follows the buffer, nothing
// more. The core writes only into the room there is and returns when it
// runs short or has handed over a span; the output side empties both.
// Whether it escapes is set when it starts (sink_start); how is decided
// here and nowhere else.
#ifndef IDSCAN_CORE_SINK_H_
#define IDSCAN_CORE_SINK_H_

#include <stddef.h>
#include <string.h>

#include "sizes.h"

struct Sink {
  // Show control bytes in caret notation: the output is a terminal.
  bool escape;
  // A UTF-8 lead byte C2 held back until the next byte tells whether the
  // pair is a C1 control.
  bool held_c2;
  size_t used;
  // Text that goes out right after buf, straight from the block it was
  // read into: a line too long for buf to hold whole gains nothing from a
  // copy there, and it is most of what a long text costs. Never escaped.
  const unsigned char *span;
  size_t span_size;
  unsigned char buf[kSinkSize];
};

// An empty sink, escaping or not.
void sink_start(Sink *sink, bool escape);

// Empties the sink, the C2 held back and the span included; whether it
// escapes stays.
void sink_drop(Sink *sink);

inline size_t sink_room(const Sink *sink) { return kSinkSize - sink->used; }

// Room for n report bytes written as they stand, or null: the sink
// escapes, so text must go through sink_text, or it has less room.
inline unsigned char *sink_reserve(Sink *sink, size_t n) {
  if (sink->escape || sink_room(sink) < n)
    return nullptr;
  return sink->buf + sink->used;
}

// Takes in n bytes written where sink_reserve pointed.
inline void sink_commit(Sink *sink, size_t n) { sink->used += n; }

// A byte that is never escaped (a tab, a line end), if there is room.
inline bool sink_put(Sink *sink, unsigned char c) {
  if (sink->used == kSinkSize)
    return false;
  sink->buf[sink->used++] = c;
  return true;
}

// The slow path of sink_text (sink.cc).
size_t sink_text_escaped(Sink *sink, const unsigned char *p, size_t n);

// Text bytes, escaped on a terminal: takes as many of the n bytes at p as
// the room holds and returns how many it took.
inline size_t sink_text(Sink *sink, const unsigned char *p, size_t n) {
  if (sink->escape)
    return sink_text_escaped(sink, p, n);
  if (n > sink_room(sink))
    n = sink_room(sink);
  memcpy(sink->buf + sink->used, p, n);
  sink->used += n;
  return n;
}

inline bool sink_tab(Sink *sink) { return sink_put(sink, '\t'); }

// Whether n text bytes are better handed over as a span than copied: the
// sink does not escape, and a line with them could never fit in buf.
inline bool sink_takes_span(const Sink *sink, size_t n) {
  return !sink->escape && n + 2 > kSinkSize;
}

// Hands over the n bytes at p, which stay where they are until the output
// side has written them.
inline void sink_span(Sink *sink, const unsigned char *p, size_t n) {
  sink->span = p;
  sink->span_size = n;
}

// A line end, after the C2 held back, if there is room for both.
bool sink_end_line(Sink *sink);

// The visible form of a control character (C0 but TAB, DEL, C1): "^[" for
// ESC, "^?" for DEL, "M-^[" for U+009B, as `cat -v` shows them. Writes it
// to `out` (at least 4 bytes) and returns its length, or returns 0 for any
// other character.
size_t visible_control(unsigned c, char *out);

#endif  // IDSCAN_CORE_SINK_H_
