// The scanner's one operation: list the identification strings in a file.
#ifndef IDSCAN_SCANNER_H_
#define IDSCAN_SCANNER_H_

#include "input.h"
#include "output.h"

// Reads `in` from its current position to end of input (a read error counts
// as end of input) and writes one line to `out` for each "@(#)" marker: a
// tab, the bytes after the marker up to the next NUL, LF or CR, and a line
// end. Does not close `in`. On return everything found has been written,
// and a read that found less than it asked for (the data of a pipe or a
// terminal arrives over time) has its lines written before the next read
// waits. Once the reader of `out` has gone, reading stops. Returns false,
// having written nothing, if `in` holds no bytes to scan (a directory).
bool scan_stream(const Input *in, Sink *out);

#endif  // IDSCAN_SCANNER_H_
