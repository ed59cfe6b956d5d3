// The output side: it empties the scan core's sink into standard output
// or standard error in whole lines, through the platform's writes
// (platform/write.h), and says how each write went.
#ifndef IDSCAN_OUTPUT_H_
#define IDSCAN_OUTPUT_H_

#include <stddef.h>

#include "sink.h"
#include "write.h"

struct Output {
  Sink sink;  // what the core writes into
  int fd;
  // The most whole lines one write holds: on a pipe or a FIFO, what the
  // system writes whole (PIPE_BUF; on a Windows pipe 4096 bytes, CR LF line
  // ends included); SIZE_MAX elsewhere. A longer line goes out alone, in
  // larger writes.
  size_t write_limit;
};

// Sets up `out` to write to `fd`, deciding once whether to escape and how
// much one write may hold. Diagnostics are the tool's own UTF-8 text.
void output_start(Output *out, int fd, OutputKind kind);

// Writes the whole lines gathered; an unended line stays.
Outcome output_lines(Output *out);

// Makes room in a sink that has too little: writes the whole lines
// gathered or, where the buffer holds only the start of one line, all of
// it; where the sink holds a span, all of the buffer and then the span.
Outcome output_make_room(Output *out);

// A diagnostic, "could not open PATH", on its way into the sink: the part
// of its path not yet gathered.
struct Diagnostic {
  const unsigned char *rest;
  size_t left;
};

// Starts a diagnostic for `path` in the sink, which holds no line of its
// own: every diagnostic before it has gone out, or been dropped.
Diagnostic output_diagnostic(Output *out, const char *path);

// Gathers as much of the rest as the sink has room for, and then the line
// end; true once all of it is in. A path longer than the buffer goes out
// in parts, with output_make_room between them.
bool output_gather(Output *out, Diagnostic *diagnostic);

// After an interrupt, where a line's start has gone out: drops what is
// left of that line and gathers a line end instead, so that the output
// ends at a line end. False where no line is open.
bool output_end_line(Output *out);

// Drops whatever the sink holds: its reader has gone.
void output_drop(Output *out);

#endif  // IDSCAN_OUTPUT_H_
