// Which form of the searches runs, chosen once at start-up by one file per
// processor family: choice-x86.cc from what the processor itself reports
// (CPUID), choice-arm.cc from what the system reports of it (AT_HWCAP,
// which the platform hands over), and choice-one.cc where every processor
// of the build runs one form, which the build names. Each is a function of
// what is reported, so that a test can try any.
#ifndef IDSCAN_CORE_CHOICE_H_
#define IDSCAN_CORE_CHOICE_H_

#include <stdint.h>

enum SearchForm {
  kPlainSearch,
  kWordSearch,
  kSse2Search,
  kAvx2Search,
  kNeonSearch,
  kVsxSearch,
};

// Hands over the system's word of the processor's capabilities (Linux's
// AT_HWCAP), once at start-up, before any scan: 32-bit Arm chooses NEON
// by it. The other families ignore it.
void choose_search(unsigned long hwcap);

// The form that scan_block calls, as chosen.
SearchForm search_form_in_use();

// x86. What the processor and the operating system report: CPUID leaf 1's
// ECX and EDX, leaf 7's EBX and ECX (0 where the leaf is missing), and the
// register states the system saves (XCR0; 0 where it does not say).
struct CpuidWords {
  uint32_t leaf1_ecx;
  uint32_t leaf1_edx;
  uint32_t leaf7_ebx;
  uint32_t leaf7_ecx;
  uint64_t xcr0;
};

// This processor's.
CpuidWords cpuid_words();

struct CpuFeatures {
  bool sse2;
  bool avx;
  bool avx2;
  bool avx512bw;
  bool avx512vbmi2;
};

// The features that may be used: the wider registers only where the
// system saves them.
CpuFeatures features_from(const CpuidWords &words);

// This processor's: features_from(cpuid_words()).
CpuFeatures cpu_features();

// The marker and terminator searches' form.
SearchForm search_form(CpuFeatures cpu);

// Whether the dense scan runs: it compresses bytes by a mask (VBMI2) over
// 64-byte masks (BW).
bool dense_scan_form(CpuFeatures cpu);

// Both choices, from one reading of what the processor and the system
// report: the start-up choice makes them here and nowhere else.
struct StartUpChoice {
  SearchForm search;
  bool dense;
};
StartUpChoice choice_from(const CpuidWords &words);

// 32-bit Arm: NEON where the system's word has NEON's bit, else the plain
// form.
SearchForm arm_search_form(unsigned long hwcap);

#endif  // IDSCAN_CORE_CHOICE_H_
