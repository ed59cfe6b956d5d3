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

// Files are read in blocks of this size (bench/block-sweep.sh measures
// the choice; docs/block-size.md has the figures). What a block costs is
// bringing freshly read bytes to the processor: on AMD EPYC machines larger
// blocks come closer to the read floor up to 512 KiB, while Intel Xeon ones
// showed no trend from 16 to 256 KiB, so 512 KiB suits both. Memory stays
// fixed either way. A test build may make it small. The block is aligned to
// a cache line.
#ifndef IDSCAN_BLOCK_SIZE
#define IDSCAN_BLOCK_SIZE (512 * 1024)
#endif
const size_t kBlockSize = IDSCAN_BLOCK_SIZE;

// Runs the state machine over [p, end) starting in `state`, writing to
// `sink`, and returns the state after the last byte.
ScanState scan_block(ScanState state, const unsigned char *p,
                     const unsigned char *end, Sink *sink);

// Ends a scan at end of input: an open text gets its line end, and
// everything gathered is written out.
void scan_finish(ScanState state, Sink *sink);

#endif  // IDSCAN_SCAN_BLOCK_H_
