// The searches on 32-bit Arm, where NEON is not promised: the system's
// hardware capabilities pick the NEON form (search-neon.cc) or the plain
// one at start-up.
#ifndef IDSCAN_SEARCH_ARM_H_
#define IDSCAN_SEARCH_ARM_H_

#include "search.h"

// Whether the searches use NEON, from the system's AT_HWCAP word.
bool neon_from_hwcap(unsigned long hwcap);

// The form of each search that find_marker and find_terminator call on
// this processor, as chosen at start-up.
Search *marker_search_in_use();
Search *terminator_search_in_use();

#endif  // IDSCAN_SEARCH_ARM_H_
