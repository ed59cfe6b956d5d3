// The scanner's one operation: list the identification strings in a stream.
#ifndef IDSCAN_SCANNER_H_
#define IDSCAN_SCANNER_H_

#include <stdio.h>

// Reads `in` from its current position to end of input (a read error counts
// as end of input) and writes one line to `out` for each "@(#)" marker: a
// tab, the bytes after the marker up to the next NUL, LF or CR, and a line
// end. Does not close `in`; everything written has been handed to `out` on
// return.
void scan_stream(FILE *in, FILE *out);

#endif  // IDSCAN_SCANNER_H_
