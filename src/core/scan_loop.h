// The marker state machine's loop, written once over a form of the two
// searches, which it calls directly. Each processor family's choice file
// (choice-*.cc) defines scan_block over the form it chose at start-up: it
// looks at the choice once a call, and the searches of every marker found
// are then direct calls, not a look-up of the form each time.
#ifndef IDSCAN_CORE_SCAN_LOOP_H_
#define IDSCAN_CORE_SCAN_LOOP_H_

#include <string.h>

#include "choice.h"
#include "dense.h"
#include "scan_block.h"
#include "search.h"

namespace {

bool starts_marker(const unsigned char *p, const unsigned char *end) {
  return static_cast<size_t>(end - p) >= kMarkerSize && is_marker(p);
}

// One step of the state table for a byte read while searching or part way
// through a marker. A byte that breaks a partial marker is looked at again
// as a possible first marker byte.
ScanState step_marker(ScanState state, unsigned char c) {
  if (c == kMarker[state])
    return static_cast<ScanState>(state + 1);
  return c == kMarker[0] ? kSeenAt : kSearching;
}

// The quick line copy writes this much at once, so it needs this room.
const size_t kQuickLine = 32;

// A whole short report line at once: a tab, the n bytes at `text`, a line
// end. The line is copied with one fixed-size copy, which the compiler
// makes a few vector moves, from the marker's last byte on; the tab and the
// line end are then put over the marker's byte and the copy's tail. The
// byte before `text` and everything up to `readable_end` may be read.
// Returns false, having written nothing, where that does not fit.
bool put_short_line(Sink *sink, const unsigned char *text, size_t n,
                    const unsigned char *readable_end) {
  if (n + 2 > kQuickLine ||
      static_cast<size_t>(readable_end - (text - 1)) < kQuickLine)
    return false;
  unsigned char *w = sink_reserve(sink, kQuickLine);
  if (w == nullptr)
    return false;
  memcpy(w, text - 1, kQuickLine);
  w[0] = '\t';
  w[n + 1] = '\n';
  sink_commit(sink, n + 2);
  return true;
}

// Hands markers that follow one another to the dense scan, where the sink
// has room for it. Returns where it stopped, p if it took nothing, and sets
// *state to Copying if that is inside a text. Where it stopped there for a
// window with no marker end, and not for the block's end or the room, it
// rests: *rest becomes kDenseRest.
const unsigned char *take_dense(const unsigned char *p,
                                const unsigned char *end, Sink *sink,
                                ScanState *state, unsigned *rest) {
  unsigned char *w = sink_reserve(sink, kDenseRoom);
  if (w == nullptr)
    return p;
  size_t written;
  bool copying;
  const unsigned char *q =
      scan_dense(p, end, w, sink_room(sink), &written, &copying);
  sink_commit(sink, written);
  if (copying) {
    *state = kCopying;
    if (static_cast<size_t>(end - q) >= kDenseWindow + kMarkerSize - 1 &&
        sink_room(sink) >= kDenseRoom)
      *rest = kDenseRest;
  }
  return q;
}

// Copies the text from p to t and, if t is its terminator (`ended`), the
// line end, which returns the scan to Searching; a text too long to copy
// is handed over as a span instead. Returns where it stopped: short of t
// when the sink ran out of room.
const unsigned char *copy_text(const unsigned char *p, const unsigned char *t,
                               bool ended, Sink *sink, ScanState *state) {
  const size_t n = static_cast<size_t>(t - p);
  if (sink_takes_span(sink, n)) {
    sink_span(sink, p, n);
    return t;
  }
  p += sink_text(sink, p, n);
  if (p == t && ended && sink_end_line(sink)) {
    *state = kSearching;
    return t + 1;
  }
  return p;
}

template <Search *find_marker, Search *find_terminator>
bool scan_with(Scan *scan, Sink *sink) {
  const unsigned char *p = scan->next;
  const unsigned char *const end = scan->end;
  ScanState state = scan->state;
  bool done = true;
  while (p < end) {
    if (state == kSearching) {
      // Identification lines often follow one another directly; a look at
      // the next four bytes then saves a search, and where they go on so,
      // the dense scan takes whole windows of them.
      const bool here = starts_marker(p, end);
      if constexpr (kDenseScanBuilt) {
        if (here && scan->dense && scan->dense_rest > 0) {
          scan->dense_rest--;
        } else if (here && scan->dense) {
          const unsigned char *q =
              take_dense(p, end, sink, &state, &scan->dense_rest);
          if (q != p) {
            p = q;
            continue;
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
        p = end;
        break;
      }
      // Most texts end in the block they start in: a short line then goes
      // out at once, and the search goes on from the terminator.
      const unsigned char *text = m + kMarkerSize;
      const unsigned char *t = find_terminator(text, end);
      if (t != end &&
          put_short_line(sink, text, static_cast<size_t>(t - text), end)) {
        p = t + 1;
        continue;
      }
      if (!sink_tab(sink)) {
        p = m;  // the marker is found again
        done = false;
        break;
      }
      state = kCopying;
      p = copy_text(text, t, t != end, sink, &state);
    } else if (state == kCopying) {
      // Escaped, a long text is searched only as far as the room lets it
      // be copied, so that resuming it searches again only what a short
      // copy left (escaped bytes take more room than they are). Unescaped,
      // a text too long to copy goes out as a span, whatever the room.
      const unsigned char *limit = end;
      if (sink->escape && static_cast<size_t>(end - p) > sink_room(sink))
        limit = p + sink_room(sink);
      const unsigned char *t = find_terminator(p, limit);
      p = copy_text(p, t, t != limit, sink, &state);
      if (state == kCopying && p == limit && p != end && sink_room(sink) > 0)
        continue;  // room is left: a held C2 took none
    } else {
      // Only reached at the start of a block, or after the sink ran out
      // of room, with a marker begun before.
      const ScanState next = step_marker(state, *p);
      if (next == kCopying && !sink_tab(sink)) {
        done = false;
        break;
      }
      state = next;
      p++;
      continue;
    }
    // The sink is full, or holds a span that must go out first.
    if (state == kCopying && (p != end || sink->span_size > 0)) {
      done = false;
      break;
    }
  }
  scan->next = p;
  scan->state = state;
  return done;
}

// The scan with the form named: its two searches.
template <SearchForm form>
bool scan_as(Scan *scan, Sink *sink) {
  if constexpr (form == kWordSearch)
    return scan_with<find_marker_word, find_terminator_word>(scan, sink);
  else if constexpr (form == kSse2Search)
    return scan_with<find_marker_sse2, find_terminator_sse2>(scan, sink);
  else if constexpr (form == kAvx2Search)
    return scan_with<find_marker_avx2, find_terminator_avx2>(scan, sink);
  else if constexpr (form == kNeonSearch)
    return scan_with<find_marker_neon, find_terminator_neon>(scan, sink);
  else if constexpr (form == kVsxSearch)
    return scan_with<find_marker_vsx, find_terminator_vsx>(scan, sink);
  else
    return scan_with<find_marker_plain, find_terminator_plain>(scan, sink);
}

}  // namespace

#endif  // IDSCAN_CORE_SCAN_LOOP_H_
