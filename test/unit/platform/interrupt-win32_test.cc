// Interrupts on Windows, sent as a console sends them: a thread that runs
// the process's handlers (CtrlRoutine). Each case runs in a process of its
// own (a death test), since an interrupt, once noted, stays.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "interrupt.h"
#include "scanner.h"
#include "wait-win32.h"
#include "write.h"

namespace {

const int kInterruptedStatus = static_cast<int>(0xC000013A);
// Far longer than a handler that only takes note runs.
const DWORD kHandlerDoneMs = 1000;

// Starts the thread a console starts for `event`; null if it cannot.
HANDLE send_event(DWORD event) {
  FARPROC routine =
      GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
  if (routine == nullptr)
    return nullptr;
  return CreateThread(nullptr, 0,
                      reinterpret_cast<LPTHREAD_START_ROUTINE>(
                          reinterpret_cast<void (*)()>(routine)),
                      reinterpret_cast<void *>(static_cast<uintptr_t>(event)),
                      0, nullptr);
}

// What a case's process exits with where all went as it should: not 0,
// with which an event that is not handled ends the process under wine.
const int kAsItShould = 10;

// Exits with kAsItShould where `event` was noted and the process goes on,
// its handler having returned, or for a closing console still waiting;
// with 1 where it was not noted, 2 where the handler's thread did not do
// as said, 3 where the event could not be sent.
void noted(DWORD event) {
  catch_interrupts();
  HANDLE thread = send_event(event);
  if (thread == nullptr)
    ExitProcess(3);
  const bool returned = WaitForSingleObject(thread, kHandlerDoneMs) == 0;
  if (!interrupted())
    ExitProcess(1);
  ExitProcess(returned == (event != CTRL_CLOSE_EVENT) ? kAsItShould : 2);
}

class Events : public testing::TestWithParam<DWORD> {};

TEST_P(Events, AreNotedAndTheRunGoesOn) {
  EXPECT_EXIT(noted(GetParam()), testing::ExitedWithCode(kAsItShould), "");
}

std::string event_name(const testing::TestParamInfo<DWORD> &event) {
  const char *kNames[] = {"CtrlC", "CtrlBreak", "Close"};
  return kNames[event.param];
}

INSTANTIATE_TEST_SUITE_P(InterruptWin32, Events,
                         testing::Values(CTRL_C_EVENT, CTRL_BREAK_EVENT,
                                         CTRL_CLOSE_EVENT),
                         event_name);

// An interrupt that comes after the run's last look, as the last file
// closes: the run still ends by it.
void sent_after_last_look() {
  start_run();
  HANDLE thread = send_event(CTRL_C_EVENT);
  if (thread == nullptr)
    ExitProcess(3);
  WaitForSingleObject(thread, kHandlerDoneMs);
  ExitProcess(end_run(kNextPath) == 0 ? 1 : 2);
}

TEST(InterruptWin32, OneAfterTheLastLookEndsTheRun) {
  EXPECT_EXIT(sent_after_last_look(),
              testing::ExitedWithCode(kInterruptedStatus), "");
}

// Reads of a pipe that gives nothing, after an interrupt and before it.
HANDLE pipe_reading_end;

DWORD WINAPI interrupt_later(void *) {
  Sleep(300);
  CloseHandle(send_event(CTRL_C_EVENT));
  return 0;
}

// Exits with kAsItShould where the read of a pipe that gives nothing ends on an
// interrupt that comes before it, or while it waits.
void read_ended(bool before) {
  catch_interrupts();
  HANDLE writing;
  if (!CreatePipe(&pipe_reading_end, &writing, nullptr, 0))
    ExitProcess(3);
  if (before)
    WaitForSingleObject(send_event(CTRL_C_EVENT), kHandlerDoneMs);
  else
    CreateThread(nullptr, 0, interrupt_later, nullptr, 0, nullptr);
  // An anonymous pipe is never overlapped: a named one stands for it.
  wchar_t name[64];
  wsprintfW(name, L"\\\\.\\pipe\\idscan-test-%lu", GetCurrentProcessId());
  HANDLE server =
      CreateNamedPipeW(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                       PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  HANDLE client =
      CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE || client == INVALID_HANDLE_VALUE)
    ExitProcess(3);
  OVERLAPPED io = {};
  io.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  char c;
  if (ReadFile(server, &c, 1, nullptr, &io) ||
      GetLastError() != ERROR_IO_PENDING)
    ExitProcess(2);
  ExitProcess(wait_for_io(server, &io) ? 1 : kAsItShould);
}

TEST(InterruptWin32, ReadThatWaitsEndsOnAnInterruptWhileItWaits) {
  EXPECT_EXIT(read_ended(false), testing::ExitedWithCode(kAsItShould), "");
}

TEST(InterruptWin32, ReadThatWaitsEndsOnAnInterruptBeforeIt) {
  EXPECT_EXIT(read_ended(true), testing::ExitedWithCode(kAsItShould), "");
}

// A write into a pipe nobody reads, started once an interrupt has come:
// the ticker cuts it short, and it is told as cut short.
void write_cut_short() {
  catch_interrupts();
  HANDLE reading, writing;
  if (!CreatePipe(&reading, &writing, nullptr, 4096))
    ExitProcess(3);
  WaitForSingleObject(send_event(CTRL_C_EVENT), kHandlerDoneMs);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writing), 0);
  ready_output(fd, kReports);
  static unsigned char lines[1 << 16];
  memset(lines, '\n', sizeof lines);
  size_t done;
  ExitProcess(write_some(fd, lines, sizeof lines, &done) == kCutShort
                  ? kAsItShould
                  : 1);
}

TEST(InterruptWin32, WriteThatWaitsIsCutShortAfterAnInterrupt) {
  EXPECT_EXIT(write_cut_short(), testing::ExitedWithCode(kAsItShould), "");
}

}  // namespace
