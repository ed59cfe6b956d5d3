#include "scanner.h"

#include "scan_block.h"

// One scan runs at a time, so the block and the sink are static: the tool
// allocates nothing, and memory does not grow with the input.
alignas(64) static unsigned char block[kBlockSize];
static Sink sink;

void scan_stream(FILE *in, FILE *out) {
  sink.out = out;
  sink.used = 0;
  ScanState state = kSearching;
  for (;;) {
    size_t n = fread(block, 1, kBlockSize, in);
    state = scan_block(state, block, block + n, &sink);
    // fread comes back short only at end of input or on a read error, and
    // both end the scan.
    if (n < kBlockSize)
      break;
  }
  scan_finish(state, &sink);
}
