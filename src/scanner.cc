#include "scanner.h"

#include "scan_block.h"

// One scan runs at a time, so the block is static: the tool allocates
// nothing, and memory does not grow with the input.
alignas(64) static unsigned char block[kBlockSize];

bool scan_stream(const Input *in, Sink *out) {
  ScanState state = kSearching;
  bool first = true;
  while (!out->gone) {
    ptrdiff_t n = read_input(in, block, kBlockSize);
    if (n == kNotAFile && first)
      return false;
    if (n <= 0)  // end of input, or a read error: both end the scan
      break;
    first = false;
    state = scan_block(state, block, block + n, out);
    // A short read from a file means its end; from a pipe, a FIFO or a
    // terminal, that nothing more is there yet, so the next read may wait.
    if (static_cast<size_t>(n) < kBlockSize)
      sink_flush(out);
  }
  scan_finish(state, out);
  return true;
}
