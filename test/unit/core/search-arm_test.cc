// 32-bit Arm's searches: the NEON form where the system reports NEON, the
// plain one elsewhere.
#include "search-arm.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/auxv.h>

#include "search-neon.h"
#include "search.h"
#include "search_forms.h"

namespace {

// NEON's bit in AT_HWCAP, as the kernel places it.
const unsigned long kHwcapNeon = 1ul << 12;

bool system_has_neon() { return (getauxval(AT_HWCAP) & kHwcapNeon) != 0; }

// On a processor without NEON its instructions would not run at all.
TEST(SearchArm, NeonMatchesPlain) {
  if (!system_has_neon())
    GTEST_SKIP() << "no NEON on this processor";
  expect_form_matches_plain("NEON", find_marker_neon, find_terminator_neon);
}

// From NEON's bit and from nothing else.
TEST(StartUpChoice, NeonFromItsOwnBit) {
  EXPECT_TRUE(neon_from_hwcap(kHwcapNeon));
  EXPECT_TRUE(neon_from_hwcap(~0ul));
  EXPECT_FALSE(neon_from_hwcap(~kHwcapNeon));
  EXPECT_FALSE(neon_from_hwcap(0));
}

// Each search calls the form the system's capabilities name: the plain
// one on a processor without NEON, where the emulator refuses NEON's
// instructions.
TEST(StartUpChoice, EachSearchCallsTheChosenForm) {
  const bool neon = system_has_neon();
  printf("NEON: %s\n", neon ? "yes" : "no");
  EXPECT_EQ(marker_search_in_use(),
            neon ? find_marker_neon : find_marker_plain);
  EXPECT_EQ(terminator_search_in_use(),
            neon ? find_terminator_neon : find_terminator_plain);
}

}  // namespace
