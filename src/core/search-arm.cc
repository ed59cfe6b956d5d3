// The searches on 32-bit Arm: the NEON form where the system reports NEON,
// else the plain one.
#include "search-arm.h"

#include <sys/auxv.h>

#include "search-neon.h"

bool neon_from_hwcap(unsigned long hwcap) {
  return (hwcap & HWCAP_ARM_NEON) != 0;
}

static const bool kNeon = neon_from_hwcap(getauxval(AT_HWCAP));

Search *marker_search_in_use() {
  return kNeon ? find_marker_neon : find_marker_plain;
}

Search *terminator_search_in_use() {
  return kNeon ? find_terminator_neon : find_terminator_plain;
}
