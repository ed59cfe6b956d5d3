// The marker state machine run over whole blocks, with its state carried
// from one block to the next. scan_stream feeds it file blocks; tests and
// the fuzzer feed it blocks cut wherever they like.
#ifndef IDSCAN_SCAN_BLOCK_H_
#define IDSCAN_SCAN_BLOCK_H_

#include <stddef.h>

#include "output.h"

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

// Files are read in blocks of this size. Against the read floor on 1 GiB of
// programs, blocks of 16 to 256 KiB measured alike here (1.20 to 1.29 times
// the floor, with no trend beyond the noise): the cost is in bringing
// freshly read bytes to the processor, which any block size pays. 128 KiB
// keeps the reads few and the block inside the second-level cache. The
// block is aligned to a cache line.
const size_t kBlockSize = 128 * 1024;

// Runs the state machine over [p, end) starting in `state`, writing to
// `sink`, and returns the state after the last byte.
ScanState scan_block(ScanState state, const unsigned char *p,
                     const unsigned char *end, Sink *sink);

// Ends a scan at end of input: an open text gets its line end, and
// everything gathered is written out.
void scan_finish(ScanState state, Sink *sink);

#endif  // IDSCAN_SCAN_BLOCK_H_
