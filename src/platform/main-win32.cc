// Windows hands over the command line as UTF-16; the driver and the
// diagnostics work in UTF-8, so that every file name can be reached.
#include <windows.h>

#include "driver.h"

// A command line holds at most 32767 UTF-16 units, and each becomes at most
// three UTF-8 bytes; every argument but the last ends where a separator was.
const int kMaxCommandLine = 32768;

static char utf8_args[3 * kMaxCommandLine + 1];
static char *utf8_argv[kMaxCommandLine + 1];

extern "C" int wmain(int argc, wchar_t **wargv) {
  char *next = utf8_args;
  char *const end = utf8_args + sizeof utf8_args;
  int count = 0;
  for (; count < argc && count < kMaxCommandLine; count++) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wargv[count], -1, next,
                                static_cast<int>(end - next), nullptr, nullptr);
    if (n == 0)  // cannot happen within the limits above
      break;
    utf8_argv[count] = next;
    next += n;
  }
  utf8_argv[count] = nullptr;
  return run_driver(count, utf8_argv);
}
