#include <signal.h>
#include <unistd.h>

#include "interrupt.h"

static volatile sig_atomic_t caught = 0;

static void note(int signal_number) { caught = signal_number; }

void catch_interrupts() {
  const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
  for (int signal_number : kInterrupts) {
    struct sigaction was;
    if (sigaction(signal_number, nullptr, &was) != 0 ||
        was.sa_handler == SIG_IGN)  // nohup, a background job
      continue;
    struct sigaction now = {};
    now.sa_handler = note;
    sigemptyset(&now.sa_mask);
    now.sa_flags = 0;  // no restart: a waiting read or write returns
    sigaction(signal_number, &now, nullptr);
  }
}

bool interrupted() { return caught != 0; }

void end_by_interrupt() {
  // So that a shell sees the run as interrupted: 128 plus the number.
  const int signal_number = caught;
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  _exit(128 + signal_number);  // not reached
}
