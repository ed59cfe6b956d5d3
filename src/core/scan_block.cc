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

// The quick line copy and the dense scan ask the sink for room it can give.
const size_t kQuickLine = 32;
static_assert(kQuickLine <= kSinkRoom && kDenseRoom <= kSinkRoom,
              "the sink leaves less room than a copy needs");

// A whole report line: a tab, the n bytes at `text`, a line end. The byte
// before `text` (the marker's last) and everything up to `readable_end` may
// be read. A short line is copied with one fixed-size copy, which the
// compiler makes a few vector moves, from the marker's last byte on; the
// tab and the line end are then put over the marker's byte and the copy's
// tail.
static void put_line(Sink *sink, const unsigned char *text, size_t n,
                     const unsigned char *readable_end) {
  if (n + 2 <= kQuickLine &&
      static_cast<size_t>(readable_end - (text - 1)) >= kQuickLine) {
    if (unsigned char *w = sink_reserve(sink, kQuickLine)) {
      memcpy(w, text - 1, kQuickLine);
      w[0] = '\t';
      w[n + 1] = '\n';
      sink_commit(sink, n + 2);
      return;
    }
  }
  sink_tab(sink);
  sink_text(sink, text, n);
  sink_end_line(sink);
}

// Hands markers that follow one another to the dense scan. Returns where it
// stopped, p if it took nothing, and sets *state to Copying if that is
// inside a text.
static const unsigned char *take_dense(const unsigned char *p,
                                       const unsigned char *end, Sink *sink,
                                       ScanState *state) {
  unsigned char *w = sink_reserve(sink, kDenseRoom);
  if (w == nullptr)
    return p;
  size_t written;
  bool copying;
  const unsigned char *q =
      scan_dense(p, end, w, sink_room(sink), &written, &copying);
  sink_commit(sink, written);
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
      if constexpr (kDenseScanBuilt) {
        if (here && kDenseScanRuns) {
          const unsigned char *q = take_dense(p, end, sink, &state);
          if (q != p) {
            p = q;
            break;
          }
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
      put_line(sink, text, static_cast<size_t>(t - text), end);
      p = t + 1;
      break;
    }
    case kSeenAt:
    case kSeenAtParen:
    case kSeenAtParenHash:
      // Only reached at the start of a block, with a marker begun in the
      // one before.
      state = step_marker(state, *p++);
      if (state == kCopying)
        sink_tab(sink);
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

void scan_end(ScanState state, Sink *sink) {
  if (state == kCopying)
    sink_end_line(sink);
}
