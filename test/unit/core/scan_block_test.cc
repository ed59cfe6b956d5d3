// The scan core alone: the state machine over blocks cut anywhere, with
// the sink's room running short anywhere, held to the byte-at-a-time
// reference. Links with the core library and nothing else.
#include "scan_block.h"

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "bytes.h"
#include "core_output.h"
#include "dense.h"
#include "guarded_block.h"
#include "reference_scanner.h"
#include "scan_cases.h"
#include "search.h"

namespace {

using std::string;

string scan_cut(const string &input, const std::vector<size_t> &cuts,
                bool escape = false, size_t room = 0) {
  return scan_blocks(bytes(input), bytes(input) + input.size(), cuts, escape,
                     room);
}

TEST(ScanBlock, StateTable) {
  for (const ScanCase &c : kScanCases) {
    EXPECT_EQ(scan_cut(c.input, {}), c.output) << "input: " << c.input;
    EXPECT_EQ(reference_scan(c.input), c.output) << "input: " << c.input;
  }
}

TEST(ScanBlock, EveryCaseCutEverywhere) {
  for (const ScanCase &c : kScanCases) {
    for (size_t i = 0; i <= c.input.size(); i++) {
      EXPECT_EQ(scan_cut(c.input, {i}), c.output) << c.input << " cut " << i;
      for (size_t j = i; j <= c.input.size(); j++)
        EXPECT_EQ(scan_cut(c.input, {i, j}), c.output)
            << c.input << " cut " << i << "," << j;
    }
  }
}

// The core stops where the room runs out, and resumes there: every room
// from one byte up, over the state table, crowded markers (the dense scan
// and the quick line copy need room of their own) and escaped text, whose
// forms take up to four bytes.
TEST(ScanBlock, ResumesWhereTheRoomRanShort) {
  string crowded, escaped;
  for (int i = 0; i < 200; i++) {
    crowded += "@(#)v" + std::to_string(i) + (i % 9 == 0 ? "\r" : "\n");
    escaped += "@(#)e" + std::to_string(i) + "\x1b[2J\xc2\x9b\xc2";
    escaped += i % 5 == 0 ? S("\0", 1) : "\n";
  }
  crowded += "@(#)" + string(300, 'L');
  for (size_t room = 1; room <= 80; room++) {
    for (const ScanCase &c : kScanCases)
      ASSERT_EQ(scan_cut(c.input, {}, false, room), c.output)
          << c.input << " room " << room;
    ASSERT_EQ(scan_cut(crowded, {700}, false, room), reference_scan(crowded))
        << "room " << room;
    if (room >= 4) {
      ASSERT_EQ(scan_cut(escaped, {333}, true, room),
                reference_escape(reference_scan(escaped)))
          << "room " << room;
    }
  }
}

// Texts too long for the sink go out as spans of the block, cut by a
// block's end anywhere near them, after a room that held a line or less;
// a text one byte short of that is copied.
TEST(ScanBlock, TooLongToCopyGoesOutAsASpan) {
  const string spans = "@(#)a\n@(#)" + string(2 * kSinkSize, 'L') + "\r@(#)" +
                       string(kSinkSize - 1, 'M');
  const std::vector<std::vector<size_t>> run_cuts = {
      {}, {9}, {11, kSinkSize}, {kSinkSize + 12, 2 * kSinkSize + 12}};
  for (size_t room : {0u, 1u, 2u, 31u, 32u, 33u, 80u})
    for (const std::vector<size_t> &cuts : run_cuts)
      ASSERT_EQ(scan_cut(spans, cuts, false, room), reference_scan(spans))
          << "room " << room << " cuts " << cuts.size();
}

// Scans `input` into a sink with only `room` bytes left at its buffer's
// end and a canary just past it, emptying it `room` bytes at a time.
// Returns the lines, or sets *past and stops where a byte landed past the
// buffer.
string scan_into_room(const string &input, size_t room, bool *past) {
  static struct {
    Sink sink;
    unsigned char after[64];
  } guarded;
  memset(guarded.after, 0x55, sizeof guarded.after);
  sink_start(&guarded.sink, false);
  guarded.sink.used = kSinkSize - room;
  Scan scan = scan_start();
  scan.next = guarded_copy(bytes(input), input.size());
  scan.end = scan.next + input.size();
  string out;
  *past = false;
  for (;;) {
    const bool done = scan_block(&scan, &guarded.sink);
    if (guarded.sink.used > kSinkSize || guarded.after[0] != 0x55) {
      *past = true;
      return out;
    }
    take_out(&guarded.sink, &out, room);
    if (done)
      return out;
  }
}

// The quick line copy writes a fixed 32 bytes, so a line must fit them
// and the room: texts of 28 to 34 bytes, found by a search (a byte before
// the marker), with 28 to 40 bytes of room. Nothing may land past the
// buffer.
TEST(ScanBlock, QuickLineCopyStaysInTheRoom) {
  for (size_t length = 28; length <= 34; length++) {
    for (size_t room = 28; room <= 40; room++) {
      const string text(length, 'q');
      bool past;
      const string out =
          scan_into_room("x@(#)" + text + "\n" + string(64, 'z'), room, &past);
      EXPECT_FALSE(past) << length << " room " << room;
      EXPECT_EQ(out, "\t" + text + "\n") << length << " room " << room;
    }
  }
}

TEST(ScanBlock, TerminalSeesTheReferenceEscaped) {
  string dense;  // markers crowding every window, controls in each text
  for (int i = 0; i < 300; i++)
    dense += "@(#)v" + std::to_string(i) + "\x1b[2J\xc2\x9b\n";
  const std::vector<string> inputs = {
      "@(#)\x1b]0;title\x07v1 caf\xc3\xa9\n@(#)\x7f",
      S("@(#)ends in C2\xc2\0\x9b@(#)\x9b", 22),  // C2 held at a text's end
      "@(#)\xc2",
      "@(#)\xc2\xc2\x9b\r@(#)\xc2\x80",
      dense,
      // Too long for the sink, which copies it all the same, to escape it.
      "@(#)" + string(kSinkSize, 'x') + "\x1b[2J\xc2\x9b" +
          string(kSinkSize, 'y'),
  };
  for (const string &input : inputs) {
    const string want = reference_escape(reference_scan(input));
    EXPECT_EQ(scan_cut(input, {}, true), want) << input;
    for (size_t cut = 0; cut <= input.size(); cut += 1 + cut / 8)
      ASSERT_EQ(scan_cut(input, {cut}, true), want) << input << " cut " << cut;
  }
}

TEST(ScanBlock, MatchesReferenceOnRandomInput) {
  std::mt19937 rng(12345);
  const char alphabet[] = {'@', '(', '#', ')', '\0', '\n', '\r', 'x'};
  for (int round = 0; round < 20000; round++) {
    string input(rng() % 64, ' ');
    for (char &c : input)
      c = alphabet[rng() % sizeof alphabet];
    std::vector<size_t> cuts;
    for (size_t at = 0; at < input.size(); at += 1 + rng() % 9)
      cuts.push_back(at);
    ASSERT_EQ(scan_cut(input, cuts), reference_scan(input)) << round;
  }
}

TEST(ScanBlock, DenseMarkersMatchReference) {
  // Long inputs where markers crowd every window: texts that end in the
  // window, run on into the next, hold markers of their own, and markers
  // that straddle a window's end.
  std::mt19937 rng(54321);
  const std::vector<string> tokens = {
      "@(#)", "@(#)", "@(#)",          "@", "(",    "#",   ")",
      "\n",   "\r",   string(1, '\0'), "x", "v1.2", "@(#", "@("};
  for (int round = 0; round < 3000; round++) {
    string input;
    const size_t size = 64 + rng() % 700;
    const size_t spread = 1 + rng() % tokens.size();
    while (input.size() < size) {
      if (rng() % 8 == 0)
        input += string(rng() % 90, 'L');  // a long text
      input += tokens[rng() % spread];
    }
    std::vector<size_t> cuts;
    for (size_t at = rng() % 200; at < input.size(); at += 1 + rng() % 300)
      cuts.push_back(at);
    ASSERT_EQ(scan_cut(input, cuts), reference_scan(input)) << round;
  }
}

// The dense scan's tests need a processor that runs it; the log says
// whether this one did.
#define SKIP_WITHOUT_DENSE_SCAN()                                       \
  if (!scan_start().dense)                                              \
  GTEST_SKIP() << "the dense scan is not tested here: it needs x86-64 " \
                  "Linux and AVX-512BW with VBMI2, saved by the system"

// scan_dense, which only builds with the dense scan link.
const unsigned char *dense(const unsigned char *p, const unsigned char *end,
                           unsigned char *out, size_t room, size_t *written,
                           bool *copying) {
  if constexpr (kDenseScanBuilt) {
    return scan_dense(p, end, out, room, written, copying);
  } else {
    *written = 0;
    *copying = false;
    return p;
  }
}

string lines_of(size_t length, size_t count) {
  string lines;
  for (size_t i = 0; i < count; i++)
    lines +=
        "@(#)" + string(length - 5, static_cast<char>('a' + i % 26)) + "\n";
  return lines;
}

// Runs the dense scan over `input`, holds the lines it wrote to the
// reference's over the bytes it took, and returns how many it took.
size_t dense_taken(const string &input) {
  const unsigned char *p = guarded_copy(bytes(input), input.size());
  unsigned char out[4096];
  size_t written;
  bool copying;
  const unsigned char *q =
      dense(p, p + input.size(), out, sizeof out, &written, &copying);
  const string taken = input.substr(0, static_cast<size_t>(q - p));
  EXPECT_EQ(
      string(reinterpret_cast<char *>(out), written) + (copying ? "\n" : ""),
      reference_scan(taken));
  return taken.size();
}

TEST(DenseScan, TakesWindowsWhereMarkersCrowd) {
  SKIP_WITHOUT_DENSE_SCAN();
  string input;
  for (int i = 0; i < 100; i++)
    input += "@(#)v1." + std::to_string(i) + (i % 7 == 0 ? "\r" : "\n");
  // it took windows, not the line-by-line path
  EXPECT_GE(dense_taken(input), 64u);
}

// It stops at the first window in which no marker ends, inside the text
// that runs through it if there is one: lines of up to a window's length
// never stop it.
TEST(DenseScan, LeavesAtAWindowWithNoMarkerEnd) {
  SKIP_WITHOUT_DENSE_SCAN();
  for (size_t length : {10u, 61u, 62u, 63u, 64u, 65u, 66u, 127u, 128u, 129u}) {
    // Markerless bytes after the lines, so that it stops before the end.
    const string input = lines_of(length, 20) + string(2 * kDenseWindow, 'z');
    size_t stop = 0;  // the first window with no marker's last byte in it
    for (; stop + kDenseWindow + kMarkerSize - 1 <= input.size();
         stop += kDenseWindow) {
      bool ends = false;
      for (size_t at = 0; at < 20 * length; at += length)
        ends = ends || (at + kMarkerSize - 1 >= stop &&
                        at + kMarkerSize - 1 < stop + kDenseWindow);
      if (!ends)
        break;
    }
    SCOPED_TRACE(length);
    EXPECT_EQ(dense_taken(input), stop);
  }
}

// After a line that outruns a window, the searches take kDenseRest markers
// at a line's start, then the dense scan tries again; a stop for the
// block's end or the room is no reason to rest.
TEST(DenseScan, RestsAfterALongLineAndComesBack) {
  SKIP_WITHOUT_DENSE_SCAN();
  const string long_line = lines_of(200, 1);
  struct Row {
    const char *what;
    string input;
    size_t block;  // where the first block ends (0: the whole input)
    size_t room;   // the sink's room (0: all of it)
    unsigned rest;
  };
  const Row kRows[] = {
      {"a long line", long_line, 0, 0, kDenseRest},
      {"short lines after it, one short of the rest",
       long_line + lines_of(10, kDenseRest - 1), 0, 0, 1},
      {"as many as the rest", long_line + lines_of(10, kDenseRest), 0, 0, 0},
      {"more: taken by the dense scan, which does not rest",
       long_line + lines_of(10, kDenseRest + 200), 0, 0, 0},
      {"two long lines", long_line + long_line, 0, 0, kDenseRest - 1},
      {"a long line cut by the block's end", long_line, 70, 0, 0},
      {"a long line where the room runs short", long_line, 0, 100, 0},
  };
  static Sink sink;
  for (const Row &row : kRows) {
    const size_t block = row.block == 0 ? row.input.size() : row.block;
    sink_start(&sink, false);
    sink.used = room_start(row.room);
    Scan scan = scan_start();
    scan.next = guarded_copy(bytes(row.input), block);
    scan.end = scan.next + block;
    string out;
    bool done = scan_block(&scan, &sink);
    EXPECT_EQ(scan.dense_rest, row.rest) << row.what;
    while (!done) {
      take_out(&sink, &out, row.room);
      done = scan_block(&scan, &sink);
    }
    // Then the rest of the input, as the next block: the lines that came
    // back are the reference's.
    take_out(&sink, &out, row.room);
    const size_t left = row.input.size() - block;
    scan.next = guarded_copy(bytes(row.input) + block, left);
    scan.end = scan.next + left;
    while (!scan_block(&scan, &sink))
      take_out(&sink, &out, row.room);
    while (!scan_end(&scan, &sink))
      take_out(&sink, &out, row.room);
    take_out(&sink, &out, row.room);
    EXPECT_EQ(out, reference_scan(row.input)) << row.what;
  }
}

// A long line's first window is taken and the dense scan stops at the
// second (64 bytes in), inside the text. It rests only where it looked at
// that window and found no marker end there: where the block ends 67 bytes
// or more past the stop (a window and a marker's last three bytes), and the
// sink has a window's room left after the first window's 61 bytes. A block
// that ends 64 to 66 bytes past, or room short by a byte, stopped it
// instead, and it does not rest.
TEST(DenseScan, RestsOnlyWhereAWindowWithNoMarkerEndStoppedIt) {
  SKIP_WITHOUT_DENSE_SCAN();
  const string long_line = lines_of(200, 1);
  const size_t stop = kDenseWindow;
  const size_t first_window = kDenseWindow - (kMarkerSize - 1);
  struct Row {
    size_t block;  // where the block ends
    size_t room;   // the sink's room (0: all of it)
    unsigned rest;
  };
  const Row kRows[] = {
      {stop + 63, 0, 0},
      {stop + 64, 0, 0},
      {stop + 65, 0, 0},
      {stop + 66, 0, 0},
      {stop + 67, 0, kDenseRest},
      {stop + 68, 0, kDenseRest},
      {stop + 67, first_window + kDenseRoom - 1, 0},
      {stop + 67, first_window + kDenseRoom, kDenseRest},
  };
  static Sink sink;
  for (const Row &row : kRows) {
    sink_start(&sink, false);
    sink.used = room_start(row.room);
    Scan scan = scan_start();
    scan.next = guarded_copy(bytes(long_line), row.block);
    scan.end = scan.next + row.block;
    string out;
    while (!scan_block(&scan, &sink))
      take_out(&sink, &out, row.room);
    take_out(&sink, &out, row.room);
    EXPECT_EQ(scan.dense_rest, row.rest) << "block ends " << row.block - stop
                                         << " past the stop, room " << row.room;
    EXPECT_EQ(out,
              "\t" + long_line.substr(kMarkerSize, row.block - kMarkerSize))
        << "block ends " << row.block - stop << " past the stop, room "
        << row.room;
  }
}

// Each window's lines go out in one store of a whole window: with the
// sink's room at its buffer's end anywhere from none to two windows, nothing
// may land past the buffer, and every line goes out.
TEST(DenseScan, StoresOnlyIntoTheRoom) {
  SKIP_WITHOUT_DENSE_SCAN();
  const string input = lines_of(10, 200);
  for (size_t room = 1; room <= 2 * kDenseWindow + 2; room++) {
    bool past;
    const string out = scan_into_room(input, room, &past);
    EXPECT_FALSE(past) << "room " << room;
    EXPECT_EQ(out, reference_scan(input)) << "room " << room;
  }
}

}  // namespace
