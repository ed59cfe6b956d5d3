// Ctrl-C on Windows: a read that may wait is cut short by the interrupt's
// thread, even where the Ctrl-C comes after the read was marked but
// before it has started, when there is nothing yet to cut short.
#include <gtest/gtest.h>
#include <windows.h>

#include "interrupt.h"
#include "wait-win32.h"

namespace {

// Longer than the interrupt's thread takes to make its first try, and far
// shorter than the grace time, after which that thread ends the process.
const DWORD kFirstTryPassedMs = 300;

// What the console does on Ctrl-C: it starts a thread that runs the
// process's handlers (CtrlRoutine).
bool send_ctrl_c() {
  FARPROC routine =
      GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
  if (routine == nullptr)
    return false;
  HANDLE thread = CreateThread(
      nullptr, 0,
      reinterpret_cast<LPTHREAD_START_ROUTINE>(
          reinterpret_cast<void (*)()>(routine)),
      reinterpret_cast<void *>(static_cast<uintptr_t>(CTRL_C_EVENT)), 0,
      nullptr);
  if (thread == nullptr)
    return false;
  CloseHandle(thread);
  return true;
}

// Ends the process with 0 where a read of a pipe that gives nothing,
// started once the Ctrl-C has come and its thread has made its first try,
// was cut short; with 1 to 3 where it was not made, not cut short, or the
// Ctrl-C could not be sent. A read that waits on ends by the grace time.
void read_started_after_ctrl_c() {
  catch_interrupts();
  HANDLE reading;
  HANDLE writing;
  if (!CreatePipe(&reading, &writing, nullptr, 0))
    ExitProcess(3);
  BOOL read = TRUE;
  DWORD error = 0;
  const bool made = wait_unless_interrupted([&] {
    if (!send_ctrl_c())
      ExitProcess(3);
    while (!interrupted())
      Sleep(1);
    Sleep(kFirstTryPassedMs);
    char c;
    DWORD n;
    read = ReadFile(reading, &c, 1, &n, nullptr);
    error = GetLastError();
  });
  if (!made)
    ExitProcess(1);
  ExitProcess(!read && error == ERROR_OPERATION_ABORTED ? 0 : 2);
}

TEST(InterruptWin32, ReadStartedJustAfterCtrlCIsCutShort) {
  EXPECT_EXIT(read_started_after_ctrl_c(), testing::ExitedWithCode(0), "");
}

}  // namespace
