#include "output.h"

#include <string.h>

void sink_open(Sink *sink, int fd) {
  sink->fd = fd;
  sink->escape = is_terminal(fd);
  sink->gone = false;
  sink->held_c2 = false;
  sink->used = 0;
}

void sink_flush(Sink *sink) {
  if (sink->used > 0 && !sink->gone)
    sink->gone = !write_all(sink->fd, sink->buf, sink->used);
  sink->used = 0;
}

void sink_text_long(Sink *sink, const unsigned char *p, size_t n) {
  sink_flush(sink);
  if (n < kSinkSize) {
    memcpy(sink->buf, p, n);
    sink->used = n;
  } else if (!sink->gone) {  // a long text goes out without a copy
    sink->gone = !write_all(sink->fd, p, n);
  }
}

void sink_diagnostic(Sink *sink, const char *path) {
  const char kPrefix[] = "could not open ";
  for (const char *c = kPrefix; *c != '\0'; c++)  // never escaped
    sink_put(sink, static_cast<unsigned char>(*c));
  sink_text(sink, reinterpret_cast<const unsigned char *>(path), strlen(path));
  sink_end_line(sink);
  sink_flush(sink);
}
