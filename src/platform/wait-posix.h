// A call that may wait (a read of a pipe, a FIFO or a terminal, a write
// into one) first waits here, so that an interrupt cuts the wait short
// whenever it comes, also just before the wait, after the run's last look.
#ifndef IDSCAN_PLATFORM_WAIT_POSIX_H_
#define IDSCAN_PLATFORM_WAIT_POSIX_H_

// Waits until `fd` is ready for `events` (poll's POLLIN, POLLOUT), or an
// interrupt has come; in the grace time, at most what is left of it. The
// caller tells its call as cut short, so that the run looks for an
// interrupt before it makes the call again.
void wait_for(int fd, short events);

#endif  // IDSCAN_PLATFORM_WAIT_POSIX_H_
