// The searches on x86: the processor picks at start-up the vector form of
// each (search-sse2.cc, search-avx2.cc), or the plain one on a processor
// without SSE2. The plain versions in search.cc are the definition; the
// vector ones must give exactly their results.
#include "search-x86.h"

#include "cpu.h"
#include "dense.h"
#include "search.h"

static const StartUpChoice kChoice = choice_from(cpuid_words());
static const SearchForm kForm = kChoice.search;

// Read only once the program runs, after this file's start-up has made it.
const bool kDenseScanRuns = kDenseScanBuilt && kChoice.dense;

// The one dispatch: each search's form for this processor.
template <Search *kPlain, Search *kSse2, Search *kAvx2>
static Search *chosen() {
  switch (kForm) {
  case kAvx2Search:
    return kAvx2;
  case kSse2Search:
    return kSse2;
  case kPlainSearch:
    break;
  }
  return kPlain;
}

Search *marker_search_in_use() {
  return chosen<find_marker_plain, find_marker_sse2, find_marker_avx2>();
}

Search *terminator_search_in_use() {
  return chosen<find_terminator_plain, find_terminator_sse2,
                find_terminator_avx2>();
}
