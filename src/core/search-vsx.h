// The vector searches with VSX, which every ppc64el (POWER8 and later) has,
// named so that tests can hold them to the plain ones.
#ifndef IDSCAN_SEARCH_VSX_H_
#define IDSCAN_SEARCH_VSX_H_

const unsigned char *find_marker_vsx(const unsigned char *p,
                                     const unsigned char *end);
const unsigned char *find_terminator_vsx(const unsigned char *p,
                                         const unsigned char *end);

#endif  // IDSCAN_SEARCH_VSX_H_
