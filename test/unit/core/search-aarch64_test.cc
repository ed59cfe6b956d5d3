// aarch64's NEON searches, which find_marker and find_terminator always
// call there.
#include <gtest/gtest.h>

#include "search-neon.h"
#include "search.h"
#include "search_forms.h"

namespace {

TEST(SearchNeon, MatchesPlain) {
  expect_form_matches_plain("NEON", find_marker_neon, find_terminator_neon);
}

}  // namespace
