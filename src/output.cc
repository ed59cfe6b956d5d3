#include "output.h"

#include <stdint.h>
#include <string.h>

#include "sizes.h"

// Report lines go out whole, each in one write, so that the lines of
// several runs writing to one file or pipe never break into one another.
// Only a line that alone fills the buffer, or on a pipe one longer than
// PIPE_BUF, goes out in pieces.

void output_start(Output *out, int fd, OutputKind kind) {
  sink_start(&out->sink, is_terminal(fd));
  out->fd = fd;
  out->write_limit = ready_output(fd, kind);
}

// Report lines are mostly short, so the last line end is looked for
// backwards this far; behind a longer unended line, forwards, where
// memchr is fast: a long text costs one search, not a loop per byte.
const size_t kLookBack = 256;

// The length of [p, p + n) up to and with its last line end, or 0.
static size_t through_last_line_end(const unsigned char *p, size_t n) {
  size_t m = n;
  for (; m > 0 && n - m < kLookBack; m--)
    if (p[m - 1] == '\n')
      return m;
  size_t last = 0;
  while (last < m) {
    const void *q = memchr(p + last, '\n', m - last);
    if (q == nullptr)
      break;
    last = static_cast<size_t>(static_cast<const unsigned char *>(q) - p) + 1;
  }
  return last;
}

// The length of [p, p + n) up to and with its first line end, or n.
static size_t through_first_line_end(const unsigned char *p, size_t n) {
  const void *q = memchr(p, '\n', n);
  return q == nullptr
             ? n
             : static_cast<size_t>(static_cast<const unsigned char *>(q) - p) +
                   1;
}

// Writes the first n bytes of the sink in writes of at most the write
// limit, each ending at a line end where the limit allows one, and drops
// what went out from the sink. A line longer than the limit cannot go
// whole: it goes out up to its end, or all the sink holds of it, at once,
// and alone.
static Outcome write_front(Output *out, size_t n) {
  Sink *sink = &out->sink;
  size_t sent = 0;
  Outcome outcome = kDone;
  while (sent < n && outcome == kDone) {
    size_t chunk = n - sent;
    if (chunk > out->write_limit) {
      chunk = through_last_line_end(sink->buf + sent, out->write_limit);
      if (chunk == 0)  // a line longer than a write cannot go whole
        chunk = through_first_line_end(sink->buf + sent, n - sent);
    }
    size_t done;
    outcome = write_some(out->fd, sink->buf + sent, chunk, &done);
    sent += done;
  }
  if (sent > 0) {
    sink->used -= sent;
    memmove(sink->buf, sink->buf + sent, sink->used);
  }
  return outcome;
}

Outcome output_lines(Output *out) {
  return write_front(out, through_last_line_end(out->sink.buf, out->sink.used));
}

// A span goes on with the buffer's last line, which cannot go whole: the
// buffer goes out, then the span, straight from where it was read, into a
// pipe kPipeSpanWrite a write.
static Outcome write_with_span(Output *out) {
  Sink *sink = &out->sink;
  Outcome outcome = write_front(out, sink->used);
  while (outcome == kDone && sink->span_size > 0) {
    size_t n = sink->span_size;
    // A write limit is set only on a pipe or a FIFO.
    if (out->write_limit != SIZE_MAX && n > kPipeSpanWrite)
      n = kPipeSpanWrite;
    size_t done;
    outcome = write_some(out->fd, sink->span, n, &done);
    sink->span += done;
    sink->span_size -= done;
  }
  return outcome;
}

Outcome output_make_room(Output *out) {
  if (out->sink.span_size > 0)
    return write_with_span(out);
  const size_t whole = through_last_line_end(out->sink.buf, out->sink.used);
  return write_front(out, whole > 0 ? whole : out->sink.used);
}

Diagnostic output_diagnostic(Output *out, const char *path) {
  const char kPrefix[] = "could not open ";
  for (const char *c = kPrefix; *c != '\0'; c++)  // never escaped
    sink_put(&out->sink, static_cast<unsigned char>(*c));
  return {reinterpret_cast<const unsigned char *>(path), strlen(path)};
}

bool output_gather(Output *out, Diagnostic *diagnostic) {
  const size_t taken =
      sink_text(&out->sink, diagnostic->rest, diagnostic->left);
  diagnostic->rest += taken;
  diagnostic->left -= taken;
  return diagnostic->left == 0 && sink_end_line(&out->sink);
}

bool output_end_line(Output *out) {
  if (!line_open(out->fd))
    return false;
  sink_drop(&out->sink);
  sink_put(&out->sink, '\n');
  return true;
}

void output_drop(Output *out) { sink_drop(&out->sink); }
