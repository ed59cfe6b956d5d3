// Where the processor picks each search's form at start-up (x86, 32-bit
// Arm): the form that find_marker and find_terminator call, as chosen.
#ifndef IDSCAN_SEARCH_CHOSEN_H_
#define IDSCAN_SEARCH_CHOSEN_H_

#include "search.h"

Search *marker_search_in_use();
Search *terminator_search_in_use();

#endif  // IDSCAN_SEARCH_CHOSEN_H_
