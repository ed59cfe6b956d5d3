// The choices made at start-up from the processor's features, each a
// function of what the processor reports, so that a test can try any.
#ifndef IDSCAN_CORE_CPU_H_
#define IDSCAN_CORE_CPU_H_

#include <stdint.h>

// What the processor and the operating system report: CPUID leaf 1's ECX
// and EDX, leaf 7's EBX and ECX (0 where the leaf is missing), and the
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

enum SearchForm { kPlainSearch, kSse2Search, kAvx2Search };

// The marker and terminator searches' form.
SearchForm search_form(CpuFeatures cpu);

// Whether the dense scan runs: it compresses bytes by a mask (VBMI2) over
// 64-byte masks (BW).
bool dense_scan_form(CpuFeatures cpu);

// Both choices, from one reading of what the processor and the system
// report: the start-up dispatch makes them here and nowhere else.
struct StartUpChoice {
  SearchForm search;
  bool dense;
};
StartUpChoice choice_from(const CpuidWords &words);

#endif  // IDSCAN_CORE_CPU_H_
