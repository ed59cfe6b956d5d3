#include "output.h"

#include <string.h>

// Report lines go out whole, each in one write, so that the lines of
// several runs writing to one file or pipe never break into one another.

void sink_open(Sink *sink, int fd) {
  sink->fd = fd;
  sink->write_limit = open_output(fd);
  sink->escape = is_terminal(fd);
  sink->gone = false;
  sink->held_c2 = false;
  sink->used = 0;
}

// The length of [p, p + n) up to and with its last line end, or 0.
static size_t through_last_line_end(const unsigned char *p, size_t n) {
  while (n > 0 && p[n - 1] != '\n')
    n--;
  return n;
}

// Writes [p, p + n) in writes of at most the sink's write limit, each
// ending at a line end where the limit allows one.
static void write_out(Sink *sink, const unsigned char *p, size_t n) {
  while (n > 0 && !sink->gone) {
    size_t chunk = n;
    if (chunk > sink->write_limit) {
      chunk = through_last_line_end(p, sink->write_limit);
      if (chunk == 0)  // a line longer than a write: in pieces
        chunk = sink->write_limit;
    }
    sink->gone = !write_all(sink->fd, p, chunk);
    p += chunk;
    n -= chunk;
  }
}

void sink_flush_lines(Sink *sink) {
  const size_t whole = through_last_line_end(sink->buf, sink->used);
  write_out(sink, sink->buf, whole);
  sink->used -= whole;
  memmove(sink->buf, sink->buf + whole, sink->used);
}

// Writes out all that is gathered, the start of a line longer than the
// buffer among it.
static void write_piece(Sink *sink) {
  write_out(sink, sink->buf, sink->used);
  sink->used = 0;
}

void sink_flush(Sink *sink) {
  sink_flush_lines(sink);
  if (kSinkSize - sink->used < kSinkRoom)
    write_piece(sink);
}

void sink_text_long(Sink *sink, const unsigned char *p, size_t n) {
  sink_flush_lines(sink);
  if (n > kSinkSize - sink->used) {
    write_piece(sink);
    if (n >= kSinkSize) {  // a long text goes out without a copy
      write_out(sink, p, n);
      return;
    }
  }
  memcpy(sink->buf + sink->used, p, n);
  sink->used += n;
}

void sink_diagnostic(Sink *sink, const char *path) {
  const char kPrefix[] = "could not open ";
  for (const char *c = kPrefix; *c != '\0'; c++)  // never escaped
    sink_put(sink, static_cast<unsigned char>(*c));
  sink_text(sink, reinterpret_cast<const unsigned char *>(path), strlen(path));
  sink_end_line(sink);
  sink_flush_lines(sink);
}
