// The AVX2 searches on x86, held to the plain ones where the processor
// has AVX2; elsewhere the test is skipped, and says so.
#include <gtest/gtest.h>

#include "choice.h"
#include "search.h"
#include "search_forms.h"

namespace {

TEST(SearchAvx2, MatchesPlain) {
  if (!cpu_features().avx2)
    GTEST_SKIP() << "no AVX2 on this processor";
  expect_form_matches_plain("AVX2", find_marker_avx2, find_terminator_avx2);
}

}  // namespace
