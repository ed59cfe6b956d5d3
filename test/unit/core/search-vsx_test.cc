// ppc64el's VSX searches, which the scan always calls there.
#include <gtest/gtest.h>

#include "search.h"
#include "search_forms.h"

namespace {

TEST(SearchVsx, MatchesPlain) {
  expect_form_matches_plain("VSX", find_marker_vsx, find_terminator_vsx);
}

}  // namespace
