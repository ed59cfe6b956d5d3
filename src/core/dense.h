// Report lines where markers come densely, several to a 64-byte window: a
// processor that can pick bytes out of a vector by a mask takes a window at
// a time instead of a line at a time. Only x86-64 builds other than
// Windows have it (the build sets IDSCAN_DENSE_SCAN to 1); elsewhere the
// calls fold away at compile time.
#ifndef IDSCAN_CORE_DENSE_H_
#define IDSCAN_CORE_DENSE_H_

#include <stddef.h>

const bool kDenseScanBuilt = IDSCAN_DENSE_SCAN != 0;

// Whether this processor runs the dense scan, as the start-up dispatch
// chose it with the searches' form (choice-x86.cc); scan_dense is called
// only where it does.
extern const bool kDenseScanRuns;

// The bytes scan_dense takes at a time.
const size_t kDenseWindow = 64;

// The room in `out` that scan_dense needs before each window: it writes
// the window's lines with one store of a whole window.
const size_t kDenseRoom = 64;

// Scans from p, in state Searching, a window at a time for as long as a
// marker ends in each window (a text that runs on through a window with
// none is left to the searches, which pass over it faster), and while at
// least a window and the three bytes after it lie before `end` and `out`
// has kDenseRoom bytes of room within `room`. Writes the report lines to
// `out` and their length to *written. Returns where it stopped (p itself
// if it took no window), with *copying telling whether that is inside a
// text, whose tab has been written.
const unsigned char *scan_dense(const unsigned char *p,
                                const unsigned char *end, unsigned char *out,
                                size_t room, size_t *written, bool *copying);

#endif  // IDSCAN_CORE_DENSE_H_
