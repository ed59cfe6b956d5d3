// Holds a form of the two searches to the plain ones.
#ifndef IDSCAN_TEST_SEARCH_FORMS_H_
#define IDSCAN_TEST_SEARCH_FORMS_H_

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search-vector.h"
#include "search.h"

// The marker's bytes as the file holds them; kMarker keeps them 16 bits
// apart.
const char kMarkerBytes[] = {'@', '(', '#', ')'};

// A marker's last three bytes after "@A": a test for zero bytes that
// subtracts one from each borrows through the 'A' ('@' + 1) after a true
// '@', and a form that took it would find a marker at the 'A'.
const char kBorrowedMarker[] = {'@', 'A', '(', '#', ')'};

// Every start and end within a buffer of bytes that make the vector loops
// stop (marker pieces, terminators, near misses), compared with the plain
// search. Start and end at every offset cover every alignment and every
// tail length, and every lane and turn edge of a vector form. What the
// plain search finds from a start to the buffer's end, `found` bytes long,
// is its answer for each shorter range that holds it whole; a range that
// does not holds nothing, as the first find lies in none of it.
inline void expect_same(Search *fast, Search *plain, size_t found,
                        const std::string &alphabet) {
  std::mt19937 rng(7);
  // Longer than every form's turn and the vector after it (at most 288
  // bytes, AVX2's), so that the turns run.
  std::vector<unsigned char> buf(400);
  for (int round = 0; round < 300; round++) {
    const size_t density = 1 + rng() % 60;
    for (unsigned char &c : buf)
      c = rng() % density == 0
              ? static_cast<unsigned char>(alphabet[rng() % alphabet.size()])
              : static_cast<unsigned char>('a' + rng() % 3);
    const unsigned char *b = buf.data();
    if (round % 3 == 0) {  // a whole marker somewhere
      size_t at = rng() % (buf.size() - 3);
      memcpy(&buf[at], kMarkerBytes, kMarkerSize);
      ASSERT_TRUE(is_marker(&buf[at])) << "round " << round;
    }
    if (round % 3 == 1) {  // no marker, but one for a borrowing test
      size_t at = rng() % (buf.size() - sizeof kBorrowedMarker + 1);
      memcpy(&buf[at], kBorrowedMarker, sizeof kBorrowedMarker);
    }
    for (size_t from = 0; from < 70; from++) {
      const size_t first =
          static_cast<size_t>(plain(b + from, b + buf.size()) - b);
      for (size_t to = from; to <= buf.size(); to++)
        ASSERT_EQ(fast(b + from, b + to),
                  b + (first + found <= to ? first : to))
            << "round " << round << " [" << from << ", " << to << ")";
    }
  }
}

// Long runs of bytes where the marker search may hand over between memchr
// and its vector turns (search-vector.h): after an '@' that stops memchr
// near where it started, or far from it, a marker at each place across the
// edges of the span the turns take, and none at all.
inline void expect_same_across_spans(Search *fast) {
  const size_t kLeads[] = {0, kNear - 1, kNear, kNear + 1};
  std::vector<unsigned char> buf(kNear + 3 * kSpan, 'a');
  const unsigned char *b = buf.data();
  const unsigned char *end = b + buf.size();
  for (size_t lead : kLeads) {
    std::fill(buf.begin(), buf.end(), 'a');
    buf[lead] = '@';
    const size_t edge = lead + 1 + kSpan;
    ASSERT_EQ(fast(b, end), end) << "lead " << lead;
    for (size_t at = edge - 2 * kMarkerSize; at < edge + kMarkerSize; at++) {
      memcpy(&buf[at], kMarkerBytes, kMarkerSize);
      ASSERT_EQ(fast(b, end), b + at) << "lead " << lead << ", marker " << at;
      memset(&buf[at], 'a', kMarkerSize);
    }
  }
}

// A form's marker and terminator searches against the plain ones, over
// bytes that make their loops stop: marker pieces, terminators and near
// misses, and NUL alone, which a compare with a zeroed register may miss.
inline void expect_form_matches_plain(const char *form, Search *marker,
                                      Search *terminator) {
  const std::string kMarkerPieces = "@(#)@@#";
  const std::string kTerminators("\n\r\x0b\x0e\x01\0", 6);
  const std::string kNul(1, '\0');
  struct Row {
    Search *fast, *plain;
    size_t found;
    std::string alphabet;
  };
  const Row kRows[] = {
      {marker, find_marker_plain, kMarkerSize, kMarkerPieces},
      {terminator, find_terminator_plain, 1, kTerminators},
      {terminator, find_terminator_plain, 1, kNul},
  };
  for (const Row &row : kRows) {
    SCOPED_TRACE(std::string(form) + " over \"" + row.alphabet + "\"");
    expect_same(row.fast, row.plain, row.found, row.alphabet);
  }
  SCOPED_TRACE(std::string(form) + " across spans");
  expect_same_across_spans(marker);
}

#endif  // IDSCAN_TEST_SEARCH_FORMS_H_
