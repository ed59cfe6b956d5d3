// The choices made at start-up from the processor's features, each a
// function of a feature set, so that a test can try any set.
#ifndef IDSCAN_CORE_CPU_H_
#define IDSCAN_CORE_CPU_H_

struct CpuFeatures {
  bool sse2;
  bool avx;
  bool avx2;
  bool avx512bw;
  bool avx512vbmi2;
};

// This processor's, with the operating system's support for the wider
// registers.
CpuFeatures cpu_features();

enum SearchForm { kPlainSearch, kSse2Search, kAvx2Search };

// The marker and terminator searches' form.
SearchForm search_form(CpuFeatures cpu);

// Whether the dense scan runs: it compresses bytes by a mask (VBMI2) over
// 64-byte masks (BW).
bool dense_scan_form(CpuFeatures cpu);

#endif  // IDSCAN_CORE_CPU_H_
