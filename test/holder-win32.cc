// Holds a file open for writing while another program runs, the way an
// editor or a logging program would:
//   holder share|noshare FILE TEXT PROGRAM [ARG...]
// opens FILE for writing (sharing reading and writing, or nothing), appends
// TEXT, runs PROGRAM with its arguments and exits with its status.
#include <process.h>
#include <string.h>
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
  if (argc < 5)
    return 2;
  DWORD share =
      wcscmp(argv[1], L"share") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
  HANDLE h = CreateFileW(argv[2], GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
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
