// The choice on 32-bit Arm, where NEON is not promised: the processor's
// features cannot be read from user space, so the platform hands over the
// system's word of them at start-up. Until then, and without NEON, the
// plain form runs: glibc's memchr there takes fewer instructions than the
// word form, whose 64-bit operations take two each on a 32-bit processor.
#include "choice.h"
#include "scan_loop.h"

// NEON's bit in AT_HWCAP, as the kernel places it.
const unsigned long kHwcapNeon = 1ul << 12;

SearchForm arm_search_form(unsigned long hwcap) {
  return (hwcap & kHwcapNeon) != 0 ? kNeonSearch : kPlainSearch;
}

static SearchForm form = kPlainSearch;

void choose_search(unsigned long hwcap) { form = arm_search_form(hwcap); }

SearchForm search_form_in_use() { return form; }

bool scan_block(Scan *scan, Sink *sink) {
  if (form == kNeonSearch)
    return scan_as<kNeonSearch>(scan, sink);
  return scan_as<kPlainSearch>(scan, sink);
}
