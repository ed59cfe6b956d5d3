// The output side: it empties the scan core's sink into standard output in
// large writes, and writes the diagnostics; each platform writes in its own
// way (output-*.cc).
#ifndef IDSCAN_OUTPUT_H_
#define IDSCAN_OUTPUT_H_

#include <stddef.h>

#include "sink.h"

// Sets up `sink` to write to `fd`, deciding once whether to escape and
// how much one write may hold.
void sink_open(Sink *sink, int fd);
// Writes out the whole lines gathered; a line not yet ended stays.
void sink_flush_lines(Sink *sink);
// Writes "could not open PATH" and a line end at once.
void sink_diagnostic(Sink *sink, const char *path);

// Per platform: whether `fd` is a terminal (on Windows, a console).
bool is_terminal(int fd);
// Per platform: readies `fd` for write_all and returns the most bytes one
// write to it may hold so that the system writes them whole, whatever else
// writes there: PIPE_BUF on a pipe or a FIFO; no limit (SIZE_MAX) elsewhere.
size_t open_output(int fd);
// Per platform: writes all of [p, p + n) to `fd`, waiting while the output
// cannot take more. Returns false once the reader has gone; other failures
// are ignored.
bool write_all(int fd, const unsigned char *p, size_t n);
// Per platform: "could not open PATH" to `err`, standard error's sink.
void write_diagnostic(Sink *err, const char *path);

#endif  // IDSCAN_OUTPUT_H_
