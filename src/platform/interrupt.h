// Interrupts: Ctrl-C, SIGTERM and SIGHUP (on Windows, Ctrl-C, Ctrl-Break
// and closing the console) end the run, once the whole lines found so far
// are written, or after a grace time if the output does not take them.
#ifndef IDSCAN_PLATFORM_INTERRUPT_H_
#define IDSCAN_PLATFORM_INTERRUPT_H_

// How long the last writes may block after an interrupt.
const unsigned kGraceSeconds = 2;

// Per platform: from here on an interrupt only notes itself, cuts short a
// read, open or write that waits, and starts the grace time, at whose end
// the process ends by the interrupt whatever it is doing. An interrupt
// that was ignored when the tool started stays ignored.
void catch_interrupts();

// Whether an interrupt has come.
bool interrupted();

// Ends the process as the interrupt would have ended it.
[[noreturn]] void end_by_interrupt();

#endif  // IDSCAN_PLATFORM_INTERRUPT_H_
