#include <windows.h>

#include "interrupt.h"

// The status of a console program that Ctrl-C ends.
const UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

static volatile LONG caught = 0;

// Runs on a thread of its own. Windows ends the process once the handler
// of a closing console returns, so that one waits for the main thread,
// which ends the process itself when it has written its lines.
static BOOL WINAPI note(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
    InterlockedExchange(&caught, 1);
    return TRUE;
  case CTRL_CLOSE_EVENT:
    InterlockedExchange(&caught, 1);
    Sleep(INFINITE);
    return TRUE;
  default:
    return FALSE;
  }
}

// Ctrl-C stays ignored where the process was started with it ignored: the
// handler is then not called for it.
void catch_interrupts() { SetConsoleCtrlHandler(note, TRUE); }

bool interrupted() { return caught != 0; }

void end_by_interrupt() { ExitProcess(kInterruptedStatus); }
