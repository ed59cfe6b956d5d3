#include <windows.h>

#include "interrupt.h"
#include "wait-win32.h"

// The handler only takes note, as on POSIX: it marks the interrupt, wakes
// an overlapped read that waits, starts the ticker that cuts short any
// other call that waits, and returns. The main thread alone writes,
// counts the grace time and ends the process.

// The status of a console program that Ctrl-C ends.
const UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// After an interrupt the ticker looks every tick for a call that waits.
const DWORD kTickMs = 10;
// Far longer than a handler that only takes note takes to return.
const DWORD kHandlerEndMs = 1000;
const DWORD kNotYet = 0xFFFFFFFE;  // the longest a timer waits, about 49 days

// Whether an interrupt is caught, has come, or ends the process by itself
// (the run's work done): one word, so that the handler and stop_catching
// cannot both decide.
enum Catching : LONG { kCatching, kCaught, kNotCatching };
static volatile LONG catching = kNotCatching;

volatile LONG in_wait = 0;
volatile LONG waits_begun = 0;
static HANDLE main_thread;
static HANDLE woken;
static HANDLE ticker;
static HANDLE ticker_runs;  // set by the ticker's first tick, at start
static HANDLE noting;  // the thread of the handler that noted, if it returns
static volatile ULONGLONG grace_end = 0;  // in GetTickCount64's milliseconds

// Cuts short the marked call the main thread waits in. Where nothing does
// (under wine, a write into a POSIX pipe whose reader has stopped: the
// cancel finds nothing to cancel), the same call still waiting after the
// grace time, counted from the first tick that saw it wait or from the
// main thread's start of the grace time, ends the process, as the system
// ends it where a closing console's handler returns. Counted on the
// clock, not in ticks: on a busy machine ticks come late (200 of them
// took 6.9 s beside eight busy processes on one core).
static void CALLBACK tick(void *, BOOLEAN) {
  static LONG stuck = -1;  // the call that waits, and since when
  static ULONGLONG since = 0;
  static bool ran = false;
  if (!ran) {
    ran = true;
    SetEvent(ticker_runs);
    return;
  }
  const LONG wait = waits_begun;
  if (in_wait == 0)
    return;
  CancelSynchronousIo(main_thread);
  const ULONGLONG now = GetTickCount64();
  if (wait != stuck) {
    stuck = wait;
    since = now;
  } else if (now - since >= kGraceSeconds * 1000 || grace_over()) {
    TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
  }
}

// Runs on a thread of its own (CtrlRoutine), while the main thread goes
// on. Once the run's work is done, the next handler, the system's own,
// ends the process. A closing console ends the process once its handler
// returns: that one waits, without writing, for the main thread to end it.
static BOOL WINAPI note(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT)
    return FALSE;
  const LONG was = InterlockedCompareExchange(&catching, kCaught, kCatching);
  if (was == kNotCatching)
    return FALSE;
  if (was == kCatching) {
    if (event != CTRL_CLOSE_EVENT)
      DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                      GetCurrentProcess(), &noting, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    ChangeTimerQueueTimer(nullptr, ticker, kTickMs, kTickMs);
    SetEvent(woken);
  }
  if (event == CTRL_CLOSE_EVENT)
    Sleep(INFINITE);
  return TRUE;
}

// Ctrl-C stays ignored where the process was started with it ignored: the
// handler is then not called for it.
void catch_interrupts() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                  &main_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  woken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Made here, not by the handler, and waited for until its thread runs: a
  // thread that starts while the main thread ends the process made wine
  // fail its start (a "client error"), also where a run with nothing to do
  // ended at once (3 runs in 300 beside two busy processes). Its first
  // tick comes at once, the next in about 49 days, or when the handler
  // changes it.
  ticker_runs = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (CreateTimerQueueTimer(&ticker, nullptr, tick, nullptr, 0, kNotYet,
                            WT_EXECUTEINTIMERTHREAD))
    WaitForSingleObject(ticker_runs, INFINITE);
  catching = kCatching;
  SetConsoleCtrlHandler(note, TRUE);
}

bool interrupted() { return catching == kCaught; }

bool stop_catching() {
  return InterlockedCompareExchange(&catching, kNotCatching, kCatching) !=
         kCatching;
}

bool wait_for_io(HANDLE h, OVERLAPPED *io) {
  HANDLE either[] = {io->hEvent, woken};
  if (WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0)
    return true;
  CancelIoEx(h, io);
  return false;
}

void start_grace() { grace_end = GetTickCount64() + kGraceSeconds * 1000; }

bool grace_over() { return grace_end != 0 && GetTickCount64() >= grace_end; }

// Once the handler's thread has ended: under wine, a process that ended
// while that thread was ending was at times killed instead (SIGKILL) or
// told of a "client error".
void end_by_interrupt() {
  if (noting != nullptr)
    WaitForSingleObject(noting, kHandlerEndMs);
  ExitProcess(kInterruptedStatus);
}
