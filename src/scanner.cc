#include "scanner.h"

#include "interrupt.h"
#include "output.h"
#include "scan_block.h"

// One scan runs at a time, so the block is static, aligned to a cache line.
alignas(64) static unsigned char block[kBlockSize];

// A short read from a file means its end; from a pipe, a FIFO or a
// terminal, that nothing more is there yet, so the next read may wait and
// what was found must be out first.
static bool arrived_in_part(ptrdiff_t n) {
  return static_cast<size_t>(n) < kBlockSize;
}

// Once nothing more can be delivered, reading on is wasted, and may wait
// for ever.
static bool reader_gone(const Sink *out) { return out->gone; }

void scan_stream(Input *in, Sink *out) {
  ScanState state = kSearching;
  ptrdiff_t n;
  // End of input and a read error both end the scan.
  while (!reader_gone(out) && !interrupted() &&
         (n = read_input(in, block, kBlockSize)) > 0) {
    state = scan_block(state, block, block + n, out);
    if (arrived_in_part(n))
      sink_flush_lines(out);
  }
  // An interrupt leaves a text unfinished: only whole lines go out.
  if (!interrupted())
    scan_end(state, out);
  sink_flush_lines(out);
}

void scan_path(const char *path, Sink *out, Sink *err) {
  bool scanned;
  if (reader_gone(out)) {
    scanned = input_openable(path);
  } else {
    Input in;
    scanned = open_input(path, &in);
    if (scanned) {
      // A directory opens, and its first read fails: nothing was written.
      scan_stream(&in, out);
      scanned = !in.not_a_file;
      close_input(&in);
    }
  }
  if (!scanned)
    write_diagnostic(err, path);
}
