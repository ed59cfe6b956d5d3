// The start-up choice on x86: the features as CPUID and XGETBV report
// them, and the forms and the dense scan they choose.
#include <cpuid.h>
#include <gtest/gtest.h>
#include <immintrin.h>
#include <stdint.h>
#include <stdio.h>

#include "choice.h"
#include "dense.h"

namespace {

// Each feature's bit where the processor's manual places it, and the
// register states (XCR0) the system must save before it may be used.
enum Word { kLeaf1Ecx, kLeaf1Edx, kLeaf7Ebx, kLeaf7Ecx };
struct FeatureBit {
  const char *name;
  Word word;
  unsigned bit;
  uint64_t state;
  bool CpuFeatures::*feature;
};
const FeatureBit kFeatureBits[] = {
    {"sse2", kLeaf1Edx, 26, 0, &CpuFeatures::sse2},
    {"avx", kLeaf1Ecx, 28, 0x6, &CpuFeatures::avx},
    {"avx2", kLeaf7Ebx, 5, 0x6, &CpuFeatures::avx2},
    {"avx512bw", kLeaf7Ebx, 30, 0xe6, &CpuFeatures::avx512bw},
    {"avx512vbmi2", kLeaf7Ecx, 6, 0xe6, &CpuFeatures::avx512vbmi2},
};
const unsigned kOsXsaveBit = 27;  // leaf 1, ECX: XGETBV may run

uint32_t *word(CpuidWords *words, Word which) {
  switch (which) {
  case kLeaf1Ecx:
    return &words->leaf1_ecx;
  case kLeaf1Edx:
    return &words->leaf1_edx;
  case kLeaf7Ebx:
    return &words->leaf7_ebx;
  case kLeaf7Ecx:
    break;
  }
  return &words->leaf7_ecx;
}

__attribute__((target("xsave"))) uint64_t saved_states() {
  return static_cast<uint64_t>(_xgetbv(0));
}

// The features as read, against CPUID and XGETBV run here, feature by
// feature; under the emulated processors the answers differ.
TEST(CpuFeatures, AsTheProcessorReportsThem) {
  unsigned a, b, c, d;
  CpuidWords raw = {};
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    raw.leaf1_ecx = c;
    raw.leaf1_edx = d;
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    raw.leaf7_ebx = b;
    raw.leaf7_ecx = c;
  }
  const bool os_xsave = (raw.leaf1_ecx >> kOsXsaveBit & 1) != 0;
  const uint64_t states = os_xsave ? saved_states() : 0;
  const CpuFeatures read = cpu_features();
  for (const FeatureBit &f : kFeatureBits) {
    const bool saved = f.state == 0 || (states & f.state) == f.state;
    const bool want = (*word(&raw, f.word) >> f.bit & 1) != 0 && saved;
    EXPECT_EQ(read.*f.feature, want) << f.name;
    printf("%s: %s\n", f.name, want ? "yes" : "no");
  }
}

// Each feature from its own bit and from nothing else: with every other
// bit set, clearing its bit, or a state it needs, or the system's leave
// to read the states, turns it off, and only it (or, for the states, the
// features that need them).
TEST(CpuFeatures, EachFromItsOwnBit) {
  const CpuidWords kAll = {~0u, ~0u, ~0u, ~0u, ~uint64_t{0}};
  for (const FeatureBit &f : kFeatureBits) {
    EXPECT_TRUE(features_from(kAll).*f.feature) << f.name;
    CpuidWords cleared = kAll;
    *word(&cleared, f.word) &= ~(1u << f.bit);
    for (const FeatureBit &other : kFeatureBits)
      EXPECT_EQ(features_from(cleared).*other.feature, &other != &f)
          << f.name << " cleared; " << other.name;
    for (unsigned state = 0; state < 64; state++) {
      if ((f.state >> state & 1) == 0)
        continue;
      CpuidWords unsaved = kAll;
      unsaved.xcr0 &= ~(uint64_t{1} << state);
      EXPECT_FALSE(features_from(unsaved).*f.feature)
          << f.name << " without state " << state;
    }
    CpuidWords no_xsave = kAll;
    no_xsave.leaf1_ecx &= ~(1u << kOsXsaveBit);
    EXPECT_EQ(features_from(no_xsave).*f.feature, f.state == 0) << f.name;
  }
}

TEST(StartUpChoice, FollowsTheFeatures) {
  struct Row {
    const char *what;
    CpuFeatures cpu;  // sse2, avx, avx2, avx512bw, avx512vbmi2
    SearchForm search;
    bool dense;
  };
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

// The form the scan calls on the processor it runs on is the one the
// start-up choice names: under Pentium III, which the emulator lets run
// vector instructions all the same, only this shows the plain search in
// use.
TEST(StartUpChoice, TheScanCallsTheChosenForm) {
  EXPECT_EQ(search_form_in_use(), search_form(cpu_features()));
}

// The dense scan runs by the same reading of the processor and the system
// as the searches: the one start-up choice, which takes AVX-512 only where
// the system saves its state (XCR0) too. Needs a machine that runs it.
TEST(StartUpChoice, DenseScanByTheSameFeatureTest) {
  const CpuidWords words = cpuid_words();
  const StartUpChoice choice = choice_from(words);
  if (!kDenseScanBuilt || !choice.dense)
    GTEST_SKIP() << "the dense scan's choice is not tested here: it needs "
                    "x86-64 Linux and AVX-512BW with VBMI2, saved by the "
                    "system";
  EXPECT_TRUE(kDenseScanRuns);
  EXPECT_EQ(choice.search, search_form(cpu_features()));
  // This processor's words with one AVX-512 state not saved, or XGETBV
  // not allowed: the same bits in CPUID, and no dense scan.
  const unsigned kAvx512States[] = {5, 6, 7};
  for (unsigned state : kAvx512States) {
    CpuidWords unsaved = words;
    unsaved.xcr0 &= ~(uint64_t{1} << state);
    EXPECT_FALSE(choice_from(unsaved).dense) << "state " << state;
    EXPECT_EQ(choice_from(unsaved).search, kAvx2Search) << "state " << state;
  }
  CpuidWords no_xsave = words;
  no_xsave.leaf1_ecx &= ~(1u << kOsXsaveBit);
  EXPECT_FALSE(choice_from(no_xsave).dense);
}

}  // namespace
