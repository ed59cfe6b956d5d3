// The NEON searches: on aarch64, which always has NEON, and on 32-bit Arm
// where the system reports it, as the program's choice finds it; on a
// processor without NEON its instructions would not run at all.
#include <gtest/gtest.h>
#include <sys/auxv.h>

#include "choice.h"
#include "search.h"
#include "search_forms.h"

namespace {

TEST(SearchNeon, MatchesPlain) {
  choose_search(getauxval(AT_HWCAP));
  if (search_form_in_use() != kNeonSearch)
    GTEST_SKIP() << "no NEON on this processor";
  expect_form_matches_plain("NEON", find_marker_neon, find_terminator_neon);
}

}  // namespace
