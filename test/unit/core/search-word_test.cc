// The word form, which any processor runs: here on each, little-endian
// and big-endian alike, though only riscv64 chooses it.
#include <gtest/gtest.h>

#include "search.h"
#include "search_forms.h"

namespace {

TEST(SearchWord, MatchesPlain) {
  expect_form_matches_plain("words", find_marker_word, find_terminator_word);
}

}  // namespace
