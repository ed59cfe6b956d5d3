#include "scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dense.h"
#include "output.h"
#include "read_all.h"
#include "reference_scanner.h"
#include "scan_block.h"

namespace {

using std::string;

// Runs scan_stream over `input` held in a real file, as the driver would.
string scan_file(const string &input) {
  FILE *in = tmpfile();
  FILE *out = tmpfile();
  fwrite(input.data(), 1, input.size(), in);
  fflush(in);
  rewind(in);
  static Sink sink;
  sink_open(&sink, fileno(out));
  Input file = {fileno(in), false};
  scan_stream(&file, &sink);
  string result = read_all(out);
  fclose(in);
  fclose(out);
  return result;
}

// Runs the block scanner over `input` cut into blocks at `cuts`, escaped as
// on a terminal if `escape`.
string scan_cut(const string &input, const std::vector<size_t> &cuts,
                bool escape = false) {
  static Sink sink;
  FILE *out = tmpfile();
  sink_open(&sink, fileno(out));
  sink.escape = escape;
  const auto *bytes = reinterpret_cast<const unsigned char *>(input.data());
  ScanState state = kSearching;
  size_t from = 0;
  for (size_t cut : cuts) {
    state = scan_block(state, bytes + from, bytes + cut, &sink);
    from = cut;
  }
  state = scan_block(state, bytes + from, bytes + input.size(), &sink);
  scan_end(state, &sink);
  sink_flush(&sink);
  string result = read_all(out);
  fclose(out);
  return result;
}

string S(const char *s, size_t n) { return string(s, n); }

struct Case {
  string input;
  string output;
};

// The behaviour a user sees, one row per rule of the state table.
const std::vector<Case> kCases = {
    {"", ""},
    {"@(#)", "\t\n"},
    {"@(#)abc", "\tabc\n"},
    {"x@(#)abc\ndef", "\tabc\n"},
    {"@(#)a\r\nb", "\ta\n"},
    {S("@(#)a\0b@(#)c", 12), "\ta\n\tc\n"},
    {"@(#)a\n@(#)b\n", "\ta\n\tb\n"},
    {"@@(#)a", "\ta\n"},
    {"@(@(#)b", "\tb\n"},
    {"@(#@(#)c", "\tc\n"},
    {"@(#)@(#)x", "\t@(#)x\n"},
    {"@(#)a @(#)b\n", "\ta @(#)b\n"},
    {"@(#))z", "\t)z\n"},
    {"@(#\n)x", ""},
    {"@ (#)x", ""},
    {"@(##)x", ""},
    {"@((#)y", ""},
    {S("\0@(#)q", 6), "\tq\n"},
    {"@(#)\xff\xfe\x01z\n", "\t\xff\xfe\x01z\n"},
    {"@(#)a\x1a"
     "b",
     "\ta\x1a"
     "b\n"},
    {"@(#)a\"b>c\\d", "\ta\"b>c\\d\n"},
    {"@(#)a\tb", "\ta\tb\n"},
    {S("@(#)\0", 5), "\t\n"},
    {"@(#)\n", "\t\n"},
    {"@(#)\r", "\t\n"},
    {"\n@(#)a\r@(#)b", "\ta\n\tb\n"},
    {"@(#)v1\n\n\n@(#)v2", "\tv1\n\tv2\n"},
    {"@@@@(#)a", "\ta\n"},
    {"@(#", ""},
    {"@(", ""},
    {"@", ""},
};

TEST(ScanStream, StateTable) {
  for (const Case &c : kCases) {
    EXPECT_EQ(scan_file(c.input), c.output) << "input: " << c.input;
    EXPECT_EQ(reference_scan(c.input), c.output) << "input: " << c.input;
  }
}

TEST(ScanBlock, EveryCaseCutEverywhere) {
  for (const Case &c : kCases) {
    EXPECT_EQ(scan_cut(c.input, {}), c.output);
    for (size_t i = 0; i <= c.input.size(); i++) {
      EXPECT_EQ(scan_cut(c.input, {i}), c.output) << c.input << " cut " << i;
      for (size_t j = i; j <= c.input.size(); j++)
        EXPECT_EQ(scan_cut(c.input, {i, j}), c.output)
            << c.input << " cut " << i << "," << j;
    }
  }
}

TEST(ScanStream, MarkerAcrossReadBoundary) {
  // The marker starts at every offset from five bytes before to one after
  // the end of the first read.
  for (size_t back = 0; back <= 5; back++) {
    string input(kBlockSize - back, 'x');
    input += "@(#)ab";
    EXPECT_EQ(scan_file(input), "\tab\n") << back;
    // A terminator right at the boundary, and a text running across it.
    EXPECT_EQ(scan_file(input + "\n@(#)c"), "\tab\n\tc\n") << back;
  }
  // Partial markers that end a read must not turn into false markers.
  for (const char *tail : {"@", "@(", "@(#"}) {
    string input(kBlockSize - strlen(tail), 'x');
    input += tail;
    EXPECT_EQ(scan_file(input + "x)"), "") << tail;
    EXPECT_EQ(scan_file(input + "@(#)y"), "\ty\n") << tail;
  }
}

TEST(ScanStream, LongTextIsWrittenWhole) {
  string text;
  for (size_t i = 0; text.size() < 3 * kBlockSize + kSinkSize + 7; i++)
    text += static_cast<char>('a' + i % 26);
  EXPECT_EQ(scan_file("@(#)" + text), "\t" + text + "\n");
  EXPECT_EQ(scan_file("@(#)" + text + "\r@(#)z"), "\t" + text + "\n\tz\n");
}

TEST(ScanStream, ManyShortLinesFillTheOutputBuffer) {
  string input, expected;
  for (int i = 0; expected.size() < 3 * kSinkSize; i++) {
    input += "@(#)m 1." + std::to_string(i) + "\n";
    expected += "\tm 1." + std::to_string(i) + "\n";
  }
  EXPECT_EQ(scan_file(input), expected);
}

TEST(ScanStream, EachCallStartsAfresh) {
  // A marker begun at the end of one file is not finished by the next.
  EXPECT_EQ(scan_file("x@("), "");
  EXPECT_EQ(scan_file("#)y"), "");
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

TEST(DenseScan, TakesWindowsWhereMarkersCrowd) {
  if constexpr (!kDenseScanBuilt) {
    GTEST_SKIP() << "this build has no dense scan (64-bit Linux on x86 only)";
  } else {
    if (!kDenseScanRuns)
      GTEST_SKIP() << "this processor lacks AVX-512BW or AVX-512 VBMI2";
    string input;
    for (int i = 0; i < 100; i++)
      input += "@(#)v1." + std::to_string(i) + (i % 7 == 0 ? "\r" : "\n");
    const auto *p = reinterpret_cast<const unsigned char *>(input.data());
    unsigned char out[4096];
    size_t written;
    bool copying;
    const unsigned char *q =
        scan_dense(p, p + input.size(), out, sizeof out, &written, &copying);
    ASSERT_GE(q - p, 64);  // it took windows, not the line-by-line path
    const string taken(reinterpret_cast<const char *>(p),
                       static_cast<size_t>(q - p));
    EXPECT_EQ(
        string(reinterpret_cast<char *>(out), written) + (copying ? "\n" : ""),
        reference_scan(taken));
  }
}

}  // namespace
