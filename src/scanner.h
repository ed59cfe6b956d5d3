// A file's road, from its path to its last report line: open it, tell
// whether it can be scanned, read it in blocks, hand each block to the scan
// core, write its lines, close it, or report that it cannot be opened.
#ifndef IDSCAN_SCANNER_H_
#define IDSCAN_SCANNER_H_

#include <stddef.h>

#include "input.h"
#include "sink.h"

// Files are read in blocks of this size into one static block (the tool
// allocates nothing). 512 KiB suits both AMD and Intel machines measured;
// docs/block-size.md has the figures. A test build may make it small.
#ifndef IDSCAN_BLOCK_SIZE
#define IDSCAN_BLOCK_SIZE (512 * 1024)
#endif
const size_t kBlockSize = IDSCAN_BLOCK_SIZE;

// The scanner's one operation. Reads `in` from its current position to end
// of input (a read error counts as end of input) and writes one line to
// `out` for each "@(#)" marker: a tab, the bytes after the marker up to the
// next NUL, LF or CR, and a line end. Does not close `in`. On return
// everything found has been written; a read that found less than it asked
// for has its lines written before the next read waits. Once the reader of
// `out` has gone, reading stops.
void scan_stream(Input *in, Sink *out);

// Scans the file at `path` into `out`, or writes "could not open PATH" to
// `err` if it cannot be opened or is no file to scan (a directory). Once
// the reader of `out` has gone, the path is still tried, but nothing is
// read and nothing is waited on.
void scan_path(const char *path, Sink *out, Sink *err);

#endif  // IDSCAN_SCANNER_H_
