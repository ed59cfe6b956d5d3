// Holds a file open for writing while another program runs, the way an
// editor or a logging program would:
//   holder share|sharedelete|noshare FILE TEXT PROGRAM [ARG...]
// opens FILE for writing (sharing reading and writing; with delete access,
// sharing reading, writing and deletion, as log writers that allow
// rotation do; or sharing nothing), appends TEXT, runs PROGRAM with its
// arguments and exits with its status. Or
//   holder pipe PIPE TEXT
// creates the named pipe PIPE (\\.\pipe\NAME), writes "listening" and a CR LF
// line end to standard output, gives TEXT to the first program that opens
// the pipe, and then nothing more, holding the pipe open until that
// program has gone. Or
//   holder relay PROGRAM [ARG...]
// runs PROGRAM with its standard output a Windows pipe of a page, which a
// cancel can cut short (under wine a POSIX pipe's write cannot be), copies
// what comes through it to its own standard output a KiB at a time, as
// fast as that takes it, and exits with PROGRAM's status.
#include <process.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

static int give_through_pipe(const wchar_t *path, const wchar_t *given) {
  HANDLE pipe = CreateNamedPipeW(path, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1,
                                 1 << 16, 1 << 16, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE)
    return 3;
  DWORD told;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "listening\r\n", 11, &told,
            nullptr);
  char text[256];
  const int n = WideCharToMultiByte(CP_UTF8, 0, given, -1, text, sizeof text,
                                    nullptr, nullptr);
  DWORD written = 0;
  if (n < 1 ||
      (!ConnectNamedPipe(pipe, nullptr) &&
       GetLastError() != ERROR_PIPE_CONNECTED) ||
      !WriteFile(pipe, text, static_cast<DWORD>(n - 1), &written, nullptr))
    return 4;
  // Nothing comes back: the read ends when the program has gone.
  char back;
  DWORD got;
  ReadFile(pipe, &back, 1, &got, nullptr);
  CloseHandle(pipe);
  return 0;
}

static int relay(wchar_t **argv) {
  static wchar_t line[32768];
  size_t used = 0;
  for (; *argv != nullptr; argv++)  // the tests' arguments hold no quote
    used += static_cast<size_t>(
        swprintf(line + used, 32768 - used, L"\"%ls\" ", *argv));
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE reading, writing;
  if (!CreatePipe(&reading, &writing, &inherited, 4096))
    return 3;
  SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = writing;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION program;
  if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &start, &program))
    return 4;
  CloseHandle(writing);
  char buf[1024];
  DWORD got, put;
  while (ReadFile(reading, buf, sizeof buf, &got, nullptr) && got > 0)
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buf, got, &put, nullptr);
  WaitForSingleObject(program.hProcess, INFINITE);
  DWORD status = 5;
  GetExitCodeProcess(program.hProcess, &status);
  return static_cast<int>(status);
}

int wmain(int argc, wchar_t **argv) {
  if (argc == 4 && wcscmp(argv[1], L"pipe") == 0)
    return give_through_pipe(argv[2], argv[3]);
  if (argc >= 3 && wcscmp(argv[1], L"relay") == 0)
    return relay(argv + 2);
  if (argc < 5)
    return 2;
  DWORD access = GENERIC_WRITE;
  DWORD share = 0;
  if (wcscmp(argv[1], L"share") == 0) {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  } else if (wcscmp(argv[1], L"sharedelete") == 0) {
    access |= DELETE;
    share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  HANDLE h = CreateFileW(argv[2], access, share, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return 3;
  char text[256];
  int n = WideCharToMultiByte(CP_UTF8, 0, argv[3], -1, text, sizeof text,
                              nullptr, nullptr);
  DWORD written = 0;
  SetFilePointer(h, 0, nullptr, FILE_END);
  if (n < 1 ||
      !WriteFile(h, text, static_cast<DWORD>(n - 1), &written, nullptr))
    return 4;
  intptr_t status = _wspawnv(_P_WAIT, argv[4], argv + 4);
  CloseHandle(h);
  return static_cast<int>(status);
}
