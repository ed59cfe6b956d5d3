// The vector searches with NEON, on aarch64 and on armhf where the
// processor has it, named so that tests can hold them to the plain ones.
#ifndef IDSCAN_SEARCH_NEON_H_
#define IDSCAN_SEARCH_NEON_H_

const unsigned char *find_marker_neon(const unsigned char *p,
                                      const unsigned char *end);
const unsigned char *find_terminator_neon(const unsigned char *p,
                                          const unsigned char *end);

#endif  // IDSCAN_SEARCH_NEON_H_
