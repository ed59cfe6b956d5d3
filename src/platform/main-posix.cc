#include <signal.h>
#include <sys/auxv.h>

#include "choice.h"
#include "driver.h"

int main(int argc, char **argv) {
  // A reader that goes away early, or output that outgrows the file size
  // limit, must not end the scan of later paths or change the exit status;
  // the failed writes are ignored instead.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // What the system reports of the processor, for the core's choice of
  // search: 32-bit Arm cannot read it for itself.
  choose_search(getauxval(AT_HWCAP));
  return run_driver(argc, argv);
}
