/*
 * Reads the processor's features through compiler builtins; the searches' form and the dense scan
 * follow from them alone.
 */
#include "cpu.h"

CpuFeatures cpu_features() {
  // The checks below need this if static constructors have not run yet.
  __builtin_cpu_init();
  CpuFeatures cpu;
  cpu.sse2 = __builtin_cpu_supports("sse2");
  cpu.avx = __builtin_cpu_supports("avx");
  cpu.avx2 = __builtin_cpu_supports("avx2");
  cpu.avx512bw = __builtin_cpu_supports("avx512bw");
  cpu.avx512vbmi2 = __builtin_cpu_supports("avx512vbmi2");
  return cpu;
}

SearchForm search_form(CpuFeatures cpu) {
  if (cpu.avx2)
    return kAvx2Search;
  return cpu.sse2 ? kSse2Search : kPlainSearch;
}

bool dense_scan_form(CpuFeatures cpu) {
  return cpu.avx512bw && cpu.avx512vbmi2;
}
