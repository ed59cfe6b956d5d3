#include <windows.h>

#include "interrupt.h"

// The status of a console program that Ctrl-C ends.
const UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

static volatile LONG caught = 0;

// Runs on a thread of its own, while the main thread goes on. If the main
// thread has not ended the process within the grace time (a write blocked
// on a reader that has stopped), this one does. Windows ends the process
// anyway once the handler of a closing console returns.
static BOOL WINAPI note(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT)
    return FALSE;
  InterlockedExchange(&caught, 1);
  Sleep(kGraceSeconds * 1000);
  ExitProcess(kInterruptedStatus);
}

// Ctrl-C stays ignored where the process was started with it ignored: the
// handler is then not called for it.
void catch_interrupts() { SetConsoleCtrlHandler(note, TRUE); }

bool interrupted() { return caught != 0; }

void end_by_interrupt() { ExitProcess(kInterruptedStatus); }
