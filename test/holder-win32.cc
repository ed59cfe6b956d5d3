// Holds a file open for writing while another program runs, the way an
// editor or a logging program would:
//   holder share|sharedelete|noshare FILE TEXT PROGRAM [ARG...]
// opens FILE for writing (sharing reading and writing; with delete access,
// sharing reading, writing and deletion, as log writers that allow
// rotation do; or sharing nothing), appends TEXT, runs PROGRAM with its
// arguments and exits with its status.
#include <process.h>
#include <string.h>
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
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
