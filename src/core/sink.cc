// What a terminal is shown: nothing in a file may move the cursor, set a
// title or write the clipboard. Other bytes, UTF-8 text among them, pass
// unchanged.
#include "sink.h"

const unsigned char kUtf8C1Lead = 0xC2;  // U+0080 to U+00BF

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

static void put_visible(Sink *sink, unsigned c) {
  char form[4];
  size_t n = visible_control(c, form);
  if (n == 0)
    sink_put(sink, static_cast<unsigned char>(c));
  for (size_t i = 0; i < n; i++)
    sink_put(sink, static_cast<unsigned char>(form[i]));
}

void sink_text_escaped(Sink *sink, const unsigned char *p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    unsigned char c = p[i];
    if (sink->held_c2) {
      sink->held_c2 = false;
      if (c >= 0x80 && c <= 0x9F) {
        put_visible(sink, c);
        continue;
      }
      sink_put(sink, kUtf8C1Lead);
    }
    if (c == kUtf8C1Lead)
      sink->held_c2 = true;
    else if (c < 0x80)  // a byte 0x80 to 0x9F alone is no C1 control
      put_visible(sink, c);
    else
      sink_put(sink, c);
  }
}

void sink_release_c2(Sink *sink) {
  sink->held_c2 = false;
  sink_put(sink, kUtf8C1Lead);
}
