// The marker state machine run over whole blocks, with its state carried
// from one block to the next. scan_stream feeds it file blocks; tests and
// the fuzzer feed it blocks cut wherever they like.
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

// Runs the state machine over [p, end) starting in `state`, writing to
// `sink`, and returns the state after the last byte.
ScanState scan_block(ScanState state, const unsigned char *p,
                     const unsigned char *end, Sink *sink);

// Ends a scan at end of input: an open text gets its line end.
void scan_end(ScanState state, Sink *sink);

#endif  // IDSCAN_CORE_SCAN_BLOCK_H_
