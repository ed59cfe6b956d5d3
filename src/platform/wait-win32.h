// A read that may wait (a pipe nobody writes to) is marked while it runs,
// so that the interrupt's thread can cut it short with CancelSynchronousIo.
// That thread tries again until the read is left, since the interrupt may
// come just before the read starts.
#ifndef IDSCAN_PLATFORM_WAIT_WIN32_H_
#define IDSCAN_PLATFORM_WAIT_WIN32_H_

#include <windows.h>

extern volatile LONG in_wait;

#endif  // IDSCAN_PLATFORM_WAIT_WIN32_H_
