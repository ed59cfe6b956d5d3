// Calls that may wait, and how an interrupt ends their wait: a read of a
// pipe, FIFO or device is made overlapped and waited for together with the
// interrupt's event; any other call that waits is cut short by the ticker
// an interrupt starts, every tick while it is marked, since an interrupt
// that came just before the call started has nothing yet to cut short.
#ifndef IDSCAN_PLATFORM_WAIT_WIN32_H_
#define IDSCAN_PLATFORM_WAIT_WIN32_H_

#include <windows.h>

#include "interrupt.h"

extern volatile LONG in_wait;
extern volatile LONG waits_begun;

// Waits for the overlapped call `io` on `h` to end: false where an
// interrupt came first or meanwhile, which cancels it. The call's result
// is then GetOverlappedResult's, waiting for the cancel.
bool wait_for_io(HANDLE h, OVERLAPPED *io);

// Runs `call`, a synchronous read or write that may wait, marked for the
// ticker.
template <typename Call>
void cut_short_after_interrupt(Call call) {
  InterlockedIncrement(&waits_begun);
  InterlockedExchange(&in_wait, 1);
  call();
  InterlockedExchange(&in_wait, 0);
}

#endif  // IDSCAN_PLATFORM_WAIT_WIN32_H_
