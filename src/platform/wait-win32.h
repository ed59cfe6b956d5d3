// A read that may wait (a pipe nobody writes to) is marked while it runs,
// so that the interrupt's thread can cut it short with CancelSynchronousIo.
// That thread tries again until the read is left, since the interrupt may
// come just before the read starts; one that came before the mark is seen
// here, and the read is not made.
#ifndef IDSCAN_PLATFORM_WAIT_WIN32_H_
#define IDSCAN_PLATFORM_WAIT_WIN32_H_

#include <windows.h>

#include "interrupt.h"

extern volatile LONG in_wait;

// Runs `call` unless an interrupt has come; false then.
template <typename Call>
bool wait_unless_interrupted(Call call) {
  InterlockedExchange(&in_wait, 1);
  const bool go = !interrupted();
  if (go)
    call();
  InterlockedExchange(&in_wait, 0);
  return go;
}

#endif  // IDSCAN_PLATFORM_WAIT_WIN32_H_
