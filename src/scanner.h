// The scanner's one operation: list the identification strings in a file.
#ifndef IDSCAN_SCANNER_H_
#define IDSCAN_SCANNER_H_

#include "input.h"
#include "output.h"

// Reads `in` from its current position to end of input (a read error counts
// as end of input) and writes one line to `out` for each "@(#)" marker: a
// tab, the bytes after the marker up to the next NUL, LF or CR, and a line
// end. Does not close `in`. On return everything found has been written;
// an input whose data arrives over time has each read's lines written
// before the next read waits. Once the reader of `out` has gone, reading
// stops.
void scan_stream(const Input *in, Sink *out);

#endif  // IDSCAN_SCANNER_H_
