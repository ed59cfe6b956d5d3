// The marker state machine run over blocks, with its state carried from
// one block to the next. As with a compression stream, the caller hands
// over input and room for output (the sink); the machine stops when either
// runs out and resumes exactly where it stopped. scan_stream feeds it file
// blocks; tests and the fuzzer feed it blocks cut wherever they like.
#ifndef IDSCAN_CORE_SCAN_BLOCK_H_
#define IDSCAN_CORE_SCAN_BLOCK_H_

#include <stddef.h>

#include "sink.h"

// The three states between Searching and Copying count the marker bytes
// just read, so a partial state's value is also the index of the marker byte
// it waits for.
enum ScanState {
  kSearching = 0,
  kSeenAt = 1,
  kSeenAtParen = 2,
  kSeenAtParenHash = 3,
  kCopying = 4,
};

struct Scan {
  const unsigned char *next;  // the next byte to scan
  const unsigned char *end;   // the end of the block handed over
  ScanState state;
  // Whether the dense scan may take windows: where this processor runs it
  // (kDenseScanRuns). A bench turns it off to time the searches alone.
  bool dense;
  // Markers at a line's start left to the searches before the dense scan
  // tries again: it rests where lines run past its windows.
  unsigned dense_rest;
};

// Where a line runs past a window of the dense scan with no marker in it,
// the searches are faster; they take this many markers found right at a
// line's start before it tries again. Each try costs more than the window
// it takes: tried every 64 lines of 128 bytes, it made them 19 % slower.
const unsigned kDenseRest = 1024;

// A scan in its initial state, with no block yet.
Scan scan_start();

// Runs the state machine from scan->next to scan->end, writing report
// lines into `sink`. Returns true when the block is done; false when the
// sink had no room for what comes next, or holds a span of the block, with
// scan->next where to resume once it has been emptied. Defined by the
// processor family's choice file (choice-*.cc), over the form it chose.
bool scan_block(Scan *scan, Sink *sink);

// Ends a scan at end of input: an open text gets its line end. Returns
// false if the sink had no room for it.
bool scan_end(Scan *scan, Sink *sink);

#endif  // IDSCAN_CORE_SCAN_BLOCK_H_
