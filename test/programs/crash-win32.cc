// Crashes as asked, so that the tests can show a crash fails them through
// the same launcher the tests run through:
//   crash null|trap|divide
// writes through a null pointer, runs an undefined instruction, or divides
// by zero. Anything else exits with 2.
#include <wchar.h>

// Volatile, so that the compiler cannot see the crash coming.
static int *volatile nowhere = nullptr;
static volatile int ten = 10;
static volatile int zero = 0;

int wmain(int argc, wchar_t **argv) {
  if (argc != 2)
    return 2;
  if (wcscmp(argv[1], L"null") == 0)
    *nowhere = 1;
  else if (wcscmp(argv[1], L"trap") == 0)
    __builtin_trap();
  else if (wcscmp(argv[1], L"divide") == 0)
    return ten / zero;  // 1 / x compiles to no division
  return 2;
}
