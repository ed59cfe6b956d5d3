// The SSE2 searches on x86, held to the plain ones where the processor
// has SSE2; elsewhere the test is skipped, and says so.
#include <gtest/gtest.h>

#include "choice.h"
#include "search.h"
#include "search_forms.h"

namespace {

TEST(SearchSse2, MatchesPlain) {
  if (!cpu_features().sse2)
    GTEST_SKIP() << "no SSE2 on this processor";
  expect_form_matches_plain("SSE2", find_marker_sse2, find_terminator_sse2);
}

}  // namespace
