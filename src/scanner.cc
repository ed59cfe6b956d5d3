#include "scanner.h"

#include "scan_block.h"

// One scan runs at a time, so the block is static: the tool allocates
// nothing, and memory does not grow with the input.
alignas(64) static unsigned char block[kBlockSize];

void scan_stream(const Input *in, Sink *out) {
  ScanState state = kSearching;
  while (!out->gone) {
    ptrdiff_t n = read_input(in, block, kBlockSize);
    if (n <= 0)  // end of input, or a read error: both end the scan
      break;
    state = scan_block(state, block, block + n, out);
    if (in->arrives)
      sink_flush(out);
  }
  scan_finish(state, out);
}
