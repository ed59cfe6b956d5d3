// What a terminal is shown: nothing in a file may move the cursor, set a
// title or write the clipboard. Other bytes, UTF-8 text among them, pass
// unchanged.
#include "sink.h"

const unsigned char kUtf8C1Lead = 0xC2;  // U+0080 to U+00BF
// The most one text byte becomes: "M-^[" for the C1 control it completes.
const size_t kMostShown = 4;

void sink_start(Sink *sink, bool escape) {
  sink->escape = escape;
  sink_drop(sink);
}

void sink_drop(Sink *sink) {
  sink->held_c2 = false;
  sink->used = 0;
  sink->span = nullptr;
  sink->span_size = 0;
}

size_t visible_control(unsigned c, char *out) {
  const unsigned kCaretFlip = 0x40;  // ESC 0x1B is '[' 0x5B, DEL 0x7F is '?'
  size_t n = 0;
  if (c >= 0x80 && c <= 0x9F) {
    out[n++] = 'M';
    out[n++] = '-';
    c -= 0x80;
  } else if (!((c < 0x20 && c != '\t') || c == 0x7F)) {
    return 0;
  }
  out[n++] = '^';
  out[n++] = static_cast<char>(c ^ kCaretFlip);
  return n;
}

// What byte c shows as after `held_c2`, written to `shown`; returns its
// length (0 while a C2 is held back) and whether a C2 is held after it.
static size_t shown_form(unsigned char c, bool held_c2, char *shown,
                         bool *holds_c2) {
  size_t n = 0;
  *holds_c2 = false;
  if (held_c2) {
    if (c >= 0x80 && c <= 0x9F)
      return visible_control(c, shown);
    shown[n++] = static_cast<char>(kUtf8C1Lead);
  }
  if (c == kUtf8C1Lead) {
    *holds_c2 = true;
    return n;
  }
  // A byte 0x80 to 0x9F alone is no C1 control.
  const size_t form = c < 0x80 ? visible_control(c, shown + n) : 0;
  if (form == 0)
    shown[n++] = static_cast<char>(c);
  return n + form;
}

size_t sink_text_escaped(Sink *sink, const unsigned char *p, size_t n) {
  size_t taken = 0;
  for (; taken < n; taken++) {
    char shown[kMostShown + 1];
    bool holds_c2;
    const size_t k = shown_form(p[taken], sink->held_c2, shown, &holds_c2);
    if (k > sink_room(sink))
      break;
    memcpy(sink->buf + sink->used, shown, k);
    sink->used += k;
    sink->held_c2 = holds_c2;
  }
  return taken;
}

bool sink_end_line(Sink *sink) {
  if (sink_room(sink) < (sink->held_c2 ? 2u : 1u))
    return false;
  if (sink->held_c2)
    sink->buf[sink->used++] = kUtf8C1Lead;
  sink->held_c2 = false;
  return sink_put(sink, '\n');
}
