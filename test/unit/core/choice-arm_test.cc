// The start-up choice on 32-bit Arm: the NEON form where the system
// reports NEON, the plain one elsewhere.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/auxv.h>

#include <string>

#include "choice.h"
#include "core_output.h"
#include "reference_scanner.h"
#include "scan_cases.h"

namespace {

// NEON's bit in AT_HWCAP, as the kernel places it.
const unsigned long kHwcapNeon = 1ul << 12;

bool system_has_neon() { return (getauxval(AT_HWCAP) & kHwcapNeon) != 0; }

// From NEON's bit and from nothing else.
TEST(StartUpChoice, NeonFromItsOwnBit) {
  EXPECT_EQ(arm_search_form(kHwcapNeon), kNeonSearch);
  EXPECT_EQ(arm_search_form(~0ul), kNeonSearch);
  EXPECT_EQ(arm_search_form(~kHwcapNeon), kPlainSearch);
  EXPECT_EQ(arm_search_form(0), kPlainSearch);
}

// The scan calls the form that the system's word, handed over at start-up,
// names: the plain one until then, and on a processor without NEON, where
// the emulator refuses NEON's instructions.
TEST(StartUpChoice, TheScanCallsTheChosenForm) {
  EXPECT_EQ(search_form_in_use(), kPlainSearch);
  const bool neon = system_has_neon();
  printf("NEON: %s\n", neon ? "yes" : "no");
  choose_search(getauxval(AT_HWCAP));
  EXPECT_EQ(search_form_in_use(), neon ? kNeonSearch : kPlainSearch);
  choose_search(0);
  EXPECT_EQ(search_form_in_use(), kPlainSearch);
}

// The scan through each form the choice may name, NEON where the system
// has it and the plain one, over the state table's cases, each followed by
// bytes enough for the vector turns to run.
TEST(StartUpChoice, EachChosenFormScans) {
  std::string input;
  for (const ScanCase &c : kScanCases)
    input += c.input + std::string(300, 'a') + "\n";
  const unsigned char *b =
      reinterpret_cast<const unsigned char *>(input.data());
  const unsigned long kWords[] = {getauxval(AT_HWCAP), 0};
  for (unsigned long hwcap : kWords) {
    choose_search(hwcap);
    EXPECT_EQ(scan_blocks(b, b + input.size(), {}), reference_scan(input))
        << "AT_HWCAP " << hwcap;
  }
}

}  // namespace
