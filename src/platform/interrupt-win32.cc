#include <windows.h>

#include "interrupt.h"
#include "wait-win32.h"
#include "write.h"

// The status of a console program that Ctrl-C ends.
const UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// How often the interrupt's thread cuts short a read that waits.
const DWORD kCancelEveryMs = 10;

volatile LONG in_wait = 0;
static volatile LONG caught = 0;
static HANDLE main_thread;

// Runs on a thread of its own, while the main thread goes on: it cuts
// short a read that waits, so that the main thread ends the run at once.
// If the main thread has not ended the process within the grace time (a
// write blocked on a reader that has stopped), this one does. Windows ends
// the process anyway once the handler of a closing console returns.
static BOOL WINAPI note(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT)
    return FALSE;
  InterlockedExchange(&caught, 1);
  for (DWORD waited = 0; waited < kGraceSeconds * 1000;
       waited += kCancelEveryMs) {
    if (in_wait != 0)
      CancelSynchronousIo(main_thread);
    Sleep(kCancelEveryMs);
  }
  end_open_lines();
  ExitProcess(kInterruptedStatus);
}

// Ctrl-C stays ignored where the process was started with it ignored: the
// handler is then not called for it.
void catch_interrupts() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                  &main_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(note, TRUE);
}

bool interrupted() { return caught != 0; }

// Ctrl-C then ends the process as it ends any console program.
bool stop_catching() {
  SetConsoleCtrlHandler(note, FALSE);
  return interrupted();
}

// The interrupt's thread counts the grace time and ends the process.
void start_grace() {}
bool grace_over() { return false; }

void end_by_interrupt() { ExitProcess(kInterruptedStatus); }
