// The choice on x86, once at start-up, from what the processor reports:
// AVX2, SSE2 or, on a processor without SSE2, the plain form, and the
// dense scan (search-sse2.cc, search-avx2.cc, dense-x86_64.cc).
#include <cpuid.h>

#include "choice.h"
#include "dense.h"
#include "scan_loop.h"

// Where CPUID tells of each feature.
const uint32_t kSse2 = 1u << 26;        // leaf 1, EDX
const uint32_t kOsXsave = 1u << 27;     // leaf 1, ECX: XGETBV may run
const uint32_t kAvx = 1u << 28;         // leaf 1, ECX
const uint32_t kAvx2 = 1u << 5;         // leaf 7, EBX
const uint32_t kAvx512Bw = 1u << 30;    // leaf 7, EBX
const uint32_t kAvx512Vbmi2 = 1u << 6;  // leaf 7, ECX

// The register states the system must save: the SSE registers and the
// AVX upper halves; for AVX-512 also the mask registers, the upper halves
// of the 512-bit registers and the upper sixteen of them.
const uint64_t kAvxState = 0x6;
const uint64_t kAvx512State = 0xe6;

CpuidWords cpuid_words() {
  CpuidWords words = {};
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    words.leaf1_ecx = c;
    words.leaf1_edx = d;
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    words.leaf7_ebx = b;
    words.leaf7_ecx = c;
  }
  if ((words.leaf1_ecx & kOsXsave) != 0) {  // else XGETBV is undefined
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    words.xcr0 = static_cast<uint64_t>(high) << 32 | low;
  }
  return words;
}

CpuFeatures features_from(const CpuidWords &words) {
  const bool avx_saved = (words.leaf1_ecx & kOsXsave) != 0 &&
                         (words.xcr0 & kAvxState) == kAvxState;
  const bool avx512_saved =
      avx_saved && (words.xcr0 & kAvx512State) == kAvx512State;
  CpuFeatures cpu;
  cpu.sse2 = (words.leaf1_edx & kSse2) != 0;
  cpu.avx = avx_saved && (words.leaf1_ecx & kAvx) != 0;
  cpu.avx2 = avx_saved && (words.leaf7_ebx & kAvx2) != 0;
  cpu.avx512bw = avx512_saved && (words.leaf7_ebx & kAvx512Bw) != 0;
  cpu.avx512vbmi2 = avx512_saved && (words.leaf7_ecx & kAvx512Vbmi2) != 0;
  return cpu;
}

CpuFeatures cpu_features() { return features_from(cpuid_words()); }

SearchForm search_form(CpuFeatures cpu) {
  if (cpu.avx2)
    return kAvx2Search;
  return cpu.sse2 ? kSse2Search : kPlainSearch;
}

bool dense_scan_form(CpuFeatures cpu) {
  return cpu.avx512bw && cpu.avx512vbmi2;
}

StartUpChoice choice_from(const CpuidWords &words) {
  const CpuFeatures cpu = features_from(words);
  return StartUpChoice{search_form(cpu), dense_scan_form(cpu)};
}

static const StartUpChoice kChoice = choice_from(cpuid_words());

// Read only once the program runs, after this file's start-up has made it.
const bool kDenseScanRuns = kDenseScanBuilt && kChoice.dense;

void choose_search(unsigned long) {}

SearchForm search_form_in_use() { return kChoice.search; }

bool scan_block(Scan *scan, Sink *sink) {
  if (kChoice.search == kAvx2Search)
    return scan_as<kAvx2Search>(scan, sink);
  if (kChoice.search == kSse2Search)
    return scan_as<kSse2Search>(scan, sink);
  return scan_as<kPlainSearch>(scan, sink);
}
