// Interrupts: Ctrl-C, SIGTERM and SIGHUP (on Windows, Ctrl-C, Ctrl-Break
// and closing the console) end the run, once the whole lines found so far
// are written, or after a grace time if the output does not take them.
#ifndef IDSCAN_PLATFORM_INTERRUPT_H_
#define IDSCAN_PLATFORM_INTERRUPT_H_

// How long the last writes may wait after an interrupt.
const unsigned kGraceSeconds = 2;

// From here on an interrupt only takes note of itself, and a call that
// waits is cut short by it, so that the run learns of it: on POSIX at
// once, also where it came just before the wait (wait-posix.h); on
// Windows a read of a pipe, FIFO or device at once, and any other call by
// a timer's thread every few milliseconds. An interrupt that was ignored
// when the tool started stays ignored.
void catch_interrupts();

// Whether an interrupt has come.
bool interrupted();

// At the end of a run: from here on an interrupt ends the process by
// itself, as it ends any program. Returns whether one came before.
bool stop_catching();

// Starts the grace time; grace_over tells when it is over.
void start_grace();
bool grace_over();

// Ends the process as the interrupt would have ended it.
[[noreturn]] void end_by_interrupt();

#endif  // IDSCAN_PLATFORM_INTERRUPT_H_
