// The searches on 32-bit Arm, where NEON is not promised: the system's
// hardware capabilities pick the NEON form (search-neon.cc) or the plain
// one at start-up.
#ifndef IDSCAN_SEARCH_ARM_H_
#define IDSCAN_SEARCH_ARM_H_

#include "search-chosen.h"

// Whether the searches use NEON, from the system's AT_HWCAP word.
bool neon_from_hwcap(unsigned long hwcap);

#endif  // IDSCAN_SEARCH_ARM_H_
