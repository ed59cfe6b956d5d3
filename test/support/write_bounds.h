// A channel that keeps the bounds of each write made into it, so that a
// test sees the writes one by one: a SOCK_SEQPACKET socket on Linux, a
// message-mode named pipe on Windows (write_bounds-*.cc).
#ifndef IDSCAN_TEST_WRITE_BOUNDS_H_
#define IDSCAN_TEST_WRITE_BOUNDS_H_

#include <string>
#include <vector>

// Opens a channel and returns the descriptor to write into; a reader
// collects the writes meanwhile. One channel at a time.
int open_bounded();

// Closes the writing end and returns the writes, in order.
std::vector<std::string> close_bounded(int fd);

#endif  // IDSCAN_TEST_WRITE_BOUNDS_H_
