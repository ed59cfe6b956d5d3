// A call that may wait (an open, a read, a poll) made so that an interrupt
// cuts it short whenever it comes: the system cuts short a call that
// already waits, but not one the signal comes just before, after the last
// look. The interrupt's handler jumps back here from that gap, or from the
// call itself; nothing in between has effects worth keeping once the run
// ends. Costs no system call.
#ifndef IDSCAN_PLATFORM_WAIT_POSIX_H_
#define IDSCAN_PLATFORM_WAIT_POSIX_H_

#include <setjmp.h>
#include <signal.h>

#include "interrupt.h"

extern sigjmp_buf back_from_wait;
extern volatile sig_atomic_t in_wait;

// Runs `call` unless an interrupt comes first or during it; false then.
template <typename Call>
bool wait_unless_interrupted(Call call) {
  if (sigsetjmp(back_from_wait, 0) != 0)
    return false;
  in_wait = 1;
  const bool go = !interrupted();
  if (go)
    call();
  in_wait = 0;
  return go;
}

#endif  // IDSCAN_PLATFORM_WAIT_POSIX_H_
