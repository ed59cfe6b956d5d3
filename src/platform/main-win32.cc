// Windows hands over the command line as UTF-16; the driver and the
// diagnostics work in bytes: WTF-8, so that every file name, valid Unicode
// or not, reaches the open as it was named.
#include <windows.h>

#include "driver.h"
#include "utf16-win32.h"

// A command line holds at most 32767 UTF-16 units, and each becomes at most
// three bytes; every argument but the last ends where a separator was.
const int kMaxCommandLine = 32768;

static char wtf8_args[3 * kMaxCommandLine + 1];
static char *wtf8_argv[kMaxCommandLine + 1];

extern "C" int wmain(int argc, wchar_t **wargv) {
  char *next = wtf8_args;
  char *const end = wtf8_args + sizeof wtf8_args;
  int count = 0;
  for (; count < argc && count < kMaxCommandLine; count++) {
    const size_t n =
        wtf8_from_utf16(wargv[count], next, static_cast<size_t>(end - next));
    if (n == 0)  // cannot happen within the limits above
      break;
    wtf8_argv[count] = next;
    next += n;
  }
  wtf8_argv[count] = nullptr;
  return run_driver(count, wtf8_argv);
}
