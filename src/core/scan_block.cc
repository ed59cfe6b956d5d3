/*
 * Begins and ends a scan whose state scan_block carries between blocks.
 */
#include "scan_block.h"

#include "dense.h"

Scan scan_start() {
  Scan scan = {nullptr, nullptr, kSearching, false, 0};
  if constexpr (kDenseScanBuilt)
    scan.dense = kDenseScanRuns;
  return scan;
}

bool scan_end(Scan *scan, Sink *sink) {
  if (scan->state == kCopying) {
    // The state stays Copying on failure, so a repeated call tries again.
    if (!sink_end_line(sink))
      return false;
    scan->state = kSearching;
  }
  return true;
}
