// Processors of which every one runs the same form, which the build names
// (IDSCAN_ONE_FORM): NEON on aarch64, VSX on ppc64el (POWER8 and later),
// the word form on riscv64, the plain one on s390x, whose memchr is one
// instruction's search, and in a build made plain. There is nothing to
// choose, and the scan calls the form directly.
#include "choice.h"
#include "scan_loop.h"

void choose_search(unsigned long) {}

SearchForm search_form_in_use() { return IDSCAN_ONE_FORM; }

bool scan_block(Scan *scan, Sink *sink) {
  return scan_as<IDSCAN_ONE_FORM>(scan, sink);
}
