/*
 * Checks the SSE2 and AVX2 searches against the plain ones, which serve as the oracle, and checks
 * which forms are chosen for a given set of processor features. The comparisons share one helper
 * that feeds both searches the same ranges of pseudo-random bytes and expects the same pointer
 * back. Tests that run vector code first ask cpu_features() and skip where the instructions are
 * lacking.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cpu.h"
#include "search-x86.h"
#include "search.h"

namespace {

// The marker's bytes as the file holds them; kMarker keeps them 16 bits
// apart.
const char kMarkerBytes[] = {'@', '(', '#', ')'};

using Search = const unsigned char *(*)(const unsigned char *,
                                        const unsigned char *);

// Every start and end within a buffer of bytes that make the vector loops
// stop (marker pieces, terminators, near misses), compared with the plain
// search. Start and end at every offset cover every alignment and every
// tail length.
void expect_same(Search fast, Search plain, const std::string &alphabet) {
  // The fixed seed makes a failing round come out the same on the next run.
  std::mt19937 rng(7);
  std::vector<unsigned char> buf(200);
  for (int round = 0; round < 300; round++) {
    // About one byte in `density` comes from the alphabet: at 1 they all do, at 60 long runs of
    // plain letters let the vector loops go round.
    const size_t density = 1 + rng() % 60;
    for (unsigned char &c : buf)
      c = rng() % density == 0
              ? static_cast<unsigned char>(alphabet[rng() % alphabet.size()])
              : static_cast<unsigned char>('a' + rng() % 3);
    const unsigned char *b = buf.data();
    if (round % 3 == 0) {  // a whole marker somewhere
      // The last start is 196, so the four bytes end at 199, inside the buffer.
      size_t at = rng() % (buf.size() - 3);
      memcpy(&buf[at], kMarkerBytes, kMarkerSize);
      ASSERT_TRUE(is_marker(&buf[at])) << "round " << round;
    }
    // Includes empty ranges (from == to) and ranges that cut a marker short, where a match must
    // not be reported from bytes past `to`.
    for (size_t from = 0; from < 70; from++)
      for (size_t to = from; to <= buf.size(); to++)
        ASSERT_EQ(fast(b + from, b + to), plain(b + from, b + to))
            << "round " << round << " [" << from << ", " << to << ")";
  }
}

TEST(SearchX86, Sse2MarkerMatchesPlain) {
  if (!cpu_features().sse2)
    GTEST_SKIP() << "no SSE2 on this processor";
  expect_same(find_marker_sse2, find_marker_plain, "@(#)@@#");
}

TEST(SearchX86, Sse2TerminatorMatchesPlain) {
  if (!cpu_features().sse2)
    GTEST_SKIP() << "no SSE2 on this processor";
  // The length is given because the last of the six bytes is a NUL, which a plain literal would
  // drop.
  expect_same(find_terminator_sse2, find_terminator_plain,
              std::string("\n\r\x0b\x0e\x01\0", 6));
}

TEST(SearchX86, Sse2TerminatorFindsNul) {
  if (!cpu_features().sse2)
    GTEST_SKIP() << "no SSE2 on this processor";
  unsigned char buf[100] = {};
  memset(buf, 'x', sizeof buf);
  for (size_t at = 0; at < sizeof buf; at++) {
    buf[at] = 0;
    EXPECT_EQ(find_terminator_sse2(buf, buf + sizeof buf), buf + at);
    // The skip above asked only for SSE2, so AVX2 needs its own check.
    if (cpu_features().avx2) {
      EXPECT_EQ(find_terminator_avx2(buf, buf + sizeof buf), buf + at);
    }
    // Put back, or the next round would find this earlier NUL first.
    buf[at] = 'x';
  }
}

TEST(SearchX86, Avx2MarkerMatchesPlain) {
  if (!cpu_features().avx2)
    GTEST_SKIP() << "no AVX2 on this processor";
  expect_same(find_marker_avx2, find_marker_plain, "@(#)@@#");
}

TEST(SearchX86, Avx2TerminatorMatchesPlain) {
  if (!cpu_features().avx2)
    GTEST_SKIP() << "no AVX2 on this processor";
  expect_same(find_terminator_avx2, find_terminator_plain,
              std::string("\n\r\x0b\x0e\x01\0", 6));
}

TEST(StartUpChoice, FollowsTheFeatures) {
  struct Row {
    const char *what;
    CpuFeatures cpu;  // sse2, avx, avx2, avx512bw, avx512vbmi2
    SearchForm search;
    bool dense;
  };
  // The features are made up, so these rows need no skip. The dense scan takes both AVX-512BW and
  // VBMI2; either alone leaves it off.
  const Row kRows[] = {
      {"no SSE2 (Pentium III)",
       {false, false, false, false, false},
       kPlainSearch,
       false},
      {"SSE2 alone", {true, false, false, false, false}, kSse2Search, false},
      {"AVX but not AVX2",
       {true, true, false, false, false},
       kSse2Search,
       false},
      {"AVX2", {true, true, true, false, false}, kAvx2Search, false},
      {"AVX-512BW without VBMI2",
       {true, true, true, true, false},
       kAvx2Search,
       false},
      {"VBMI2 without AVX-512BW",
       {true, true, true, false, true},
       kAvx2Search,
       false},
      {"AVX-512BW and VBMI2",
       {true, true, true, true, true},
       kAvx2Search,
       true},
  };
  for (const Row &row : kRows) {
    EXPECT_EQ(search_form(row.cpu), row.search) << row.what;
    EXPECT_EQ(dense_scan_form(row.cpu), row.dense) << row.what;
  }
}

}  // namespace
