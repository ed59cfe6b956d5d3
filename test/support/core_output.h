// Runs the scan core as the road does, with the output side's part played
// by a string: whenever the core runs short of room, what it wrote is taken
// out of the sink. Each block ends right before an unreadable page. Links
// with the core alone.
#ifndef IDSCAN_TEST_CORE_OUTPUT_H_
#define IDSCAN_TEST_CORE_OUTPUT_H_

#include <string>
#include <vector>

#include "guarded_block.h"
#include "scan_block.h"
#include "sink.h"

// Where the core's bytes start in a sink given `room` bytes of room (0:
// all of it); the bytes before stand for lines not yet written.
inline size_t room_start(size_t room) {
  return room == 0 ? 0 : kSinkSize - room;
}

// Takes what the core wrote out of `sink`, leaving it `room` bytes.
inline void take_out(Sink *sink, std::string *out, size_t room = 0) {
  const size_t start = room_start(room);
  out->append(reinterpret_cast<const char *>(sink->buf) + start,
              sink->used - start);
  if (sink->span_size > 0)  // a span of the block, never escaped
    out->append(reinterpret_cast<const char *>(sink->span), sink->span_size);
  sink->used = start;
  sink->span_size = 0;
}

// Scans the bytes [p, end) cut into blocks at the offsets `cuts`, escaped
// as on a terminal if `escape`, with the sink given `room` bytes each time
// it is emptied (0: all of it).
inline std::string scan_blocks(const unsigned char *p, const unsigned char *end,
                               const std::vector<size_t> &cuts,
                               bool escape = false, size_t room = 0) {
  static Sink sink;
  sink_start(&sink, escape);
  std::string out;
  sink.used = room_start(room);
  Scan scan = scan_start();
  const unsigned char *from = p;
  std::vector<size_t> ends = cuts;
  ends.push_back(static_cast<size_t>(end - p));
  for (size_t cut : ends) {
    const size_t size = static_cast<size_t>(p + cut - from);
    scan.next = guarded_copy(from, size);
    scan.end = scan.next + size;
    while (!scan_block(&scan, &sink))
      take_out(&sink, &out, room);
    from = p + cut;
  }
  while (!scan_end(&scan, &sink))
    take_out(&sink, &out, room);
  take_out(&sink, &out, room);
  return out;
}

#endif  // IDSCAN_TEST_CORE_OUTPUT_H_
