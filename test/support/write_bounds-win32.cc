/*
 * A thread reads the server end of a named pipe, appending one string per message to writes, until
 * close_bounded closes the client end and waits for the thread.
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include "write_bounds.h"

static HANDLE server = INVALID_HANDLE_VALUE;
static HANDLE reader = nullptr;
static std::vector<std::string> writes;

// Each WriteFile into a message-mode pipe is one message.
static DWORD WINAPI read_messages(void *) {
  static char buf[1 << 18];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(server, buf, sizeof buf, &n, nullptr)) {
      if (GetLastError() == ERROR_MORE_DATA) {  // never torn here: too big
        writes.emplace_back("[a message longer than the test reads]");
        continue;
      }
      return 0;  // the writing end closed
    }
    writes.emplace_back(buf, n);
  }
}

int open_bounded() {
  // The process id and this count keep pipe names apart between processes and between calls.
  static int serial = 0;
  wchar_t name[64];
  swprintf(name, 64, L"\\\\.\\pipe\\idscan-bounds-%lu-%d",
           GetCurrentProcessId(), serial++);
  server = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 0,
                            1 << 20, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE)
    return -1;
  HANDLE client =
      CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (client == INVALID_HANDLE_VALUE)
    return -1;
  // Cleared before the thread starts, since the thread appends without a lock.
  writes.clear();
  reader = CreateThread(nullptr, 0, read_messages, nullptr, 0, nullptr);
  return _open_osfhandle(reinterpret_cast<intptr_t>(client), _O_BINARY);
}

std::vector<std::string> close_bounded(int fd) {
  // This also closes the client handle the descriptor took over, so ReadFile fails and the thread
  // returns; waiting first would hang.
  _close(fd);
  WaitForSingleObject(reader, INFINITE);
  CloseHandle(reader);
  CloseHandle(server);
  return writes;
}
