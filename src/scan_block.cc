#include "scan_block.h"

#include "dense.h"
#include "search.h"

static bool starts_marker(const unsigned char *p, const unsigned char *end) {
  return static_cast<size_t>(end - p) >= kMarkerSize && is_marker(p);
}

// One step of the state table for a byte read while searching or part way
// through a marker. A byte that breaks a partial marker is looked at again
// as a possible first marker byte.
static ScanState step_marker(ScanState state, unsigned char c) {
  if (c == kMarker[state])
    return static_cast<ScanState>(state + 1);
  return c == kMarker[0] ? kSeenAt : kSearching;
}

// Hands markers that follow one another to the dense scan, straight into
// the sink's buffer. Returns where it stopped, p if it took nothing, and
// sets *state to Copying if that is inside a text.
static const unsigned char *take_dense(const unsigned char *p,
                                       const unsigned char *end, Sink *sink,
                                       ScanState *state) {
  if (kSinkSize - sink->used < kDenseRoom)
    sink_flush(sink);
  size_t written;
  bool copying;
  const unsigned char *q =
      scan_dense(p, end, sink->buf + sink->used, kSinkSize - sink->used,
                 &written, &copying);
  sink->used += written;
  if (copying)
    *state = kCopying;
  return q;
}

ScanState scan_block(ScanState state, const unsigned char *p,
                     const unsigned char *end, Sink *sink) {
  while (p < end) {
    switch (state) {
    case kSearching: {
      // Identification lines often follow one another directly; a look at
      // the next four bytes then saves a search, and where they go on so,
      // the dense scan takes whole windows of them.
      const bool here = starts_marker(p, end);
      if (here && kHasDenseScan && !sink->escape) {
        const unsigned char *q = take_dense(p, end, sink, &state);
        if (q != p) {
          p = q;
          break;
        }
      }
      const unsigned char *m = here ? p : find_marker(p, end);
      if (m == end) {
        // No whole marker here; the last few bytes may begin one that the
        // next block completes.
        const unsigned char *q = static_cast<size_t>(end - p) > kMarkerSize - 1
                                     ? end - (kMarkerSize - 1)
                                     : p;
        for (; q < end; q++)
          state = step_marker(state, *q);
        return state;
      }
      // Most texts end in the block they start in: the whole line then
      // goes out at once, and the search goes on from the terminator.
      const unsigned char *text = m + kMarkerSize;
      const unsigned char *t = find_terminator(text, end);
      if (t == end) {
        sink_tab(sink);
        sink_text(sink, text, static_cast<size_t>(t - text));
        return kCopying;
      }
      sink_line(sink, text, static_cast<size_t>(t - text), end);
      p = t + 1;
      break;
    }
    case kSeenAt:
    case kSeenAtParen:
    case kSeenAtParenHash:
      // Only reached at the start of a block, with a marker begun in the
      // one before.
      if (*p == kMarker[state]) {
        state = static_cast<ScanState>(state + 1);
        if (state == kCopying)
          sink_tab(sink);
        p++;
      } else {
        state = kSearching;  // and look at this byte again
      }
      break;
    case kCopying: {
      const unsigned char *t = find_terminator(p, end);
      sink_text(sink, p, static_cast<size_t>(t - p));
      if (t == end)
        return kCopying;
      sink_end_line(sink);
      p = t + 1;
      state = kSearching;
      break;
    }
    }
  }
  return state;
}

void scan_finish(ScanState state, Sink *sink) {
  if (state == kCopying)
    sink_end_line(sink);
  sink_flush(sink);
}
