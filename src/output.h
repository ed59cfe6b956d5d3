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
  // The most one write may hold: on a pipe, what the system writes whole.
  size_t write_limit;
};

// Sets up `out` to write to `fd`, deciding once whether to escape and how
// much one write may hold. Diagnostics are the tool's own UTF-8 text.
void output_open(Output *out, int fd, OutputKind kind);

// Writes the whole lines gathered; an unended line stays.
Outcome output_lines(Output *out);

// Makes room in a sink that has too little: writes the whole lines
// gathered or, where the buffer holds only the start of one line, all of
// it; where the sink holds a run, all of the buffer and then the run.
Outcome output_room(Output *out);

// Writes "could not open PATH" and a line end in one write, or in pieces
// for a path longer than the buffer; failures are ignored, and a reader
// that has gone ends the diagnostic.
void output_diagnostic(Output *out, const char *path);

// The last writes of a run that an interrupt ends: the whole lines
// gathered, and a line end after a line whose start has gone out, so that
// the output ends at a line end. Writes cut short are tried again until
// the grace time ends them; gives up once the reader has gone.
void output_last_lines(Output *out);

#endif  // IDSCAN_OUTPUT_H_
