// Interrupts: Ctrl-C, SIGTERM and SIGHUP (on Windows, Ctrl-C, Ctrl-Break
// and closing the console) end the run, but only after the whole lines
// found so far are written.
#ifndef IDSCAN_INTERRUPT_H_
#define IDSCAN_INTERRUPT_H_

// Per platform: from here on an interrupt only sets a flag, and reads and
// writes it cuts short return instead of going on. An interrupt that was
// ignored when the tool started stays ignored.
void catch_interrupts();

// Whether an interrupt has come.
bool interrupted();

// Ends the process as the interrupt would have ended it.
[[noreturn]] void end_by_interrupt();

#endif  // IDSCAN_INTERRUPT_H_
