#include <signal.h>
#include <unistd.h>

#include "interrupt.h"

static volatile sig_atomic_t caught = 0;

static void note(int signal_number) {
  if (caught == 0) {
    caught = signal_number;
    alarm(kGraceSeconds);
  }
}

// The grace time is over: a write still blocks.
static void grace_over(int) { end_by_interrupt(); }

// No restart: a waiting open, read or write returns.
static void handle(int signal_number, void (*handler)(int)) {
  struct sigaction now = {};
  now.sa_handler = handler;
  sigemptyset(&now.sa_mask);
  now.sa_flags = 0;
  sigaction(signal_number, &now, nullptr);
}

void catch_interrupts() {
  const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
  for (int signal_number : kInterrupts) {
    struct sigaction was;
    if (sigaction(signal_number, nullptr, &was) != 0 ||
        was.sa_handler == SIG_IGN)  // nohup, a background job
      continue;
    handle(signal_number, note);
  }
  handle(SIGALRM, grace_over);
}

bool interrupted() { return caught != 0; }

// Safe in a signal handler: only sigaction, raise and _exit.
void end_by_interrupt() {
  // So that a caller sees the run ended by the signal, and a shell 128
  // plus its number.
  const int signal_number = caught;
  struct sigaction by_default = {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal_number, &by_default, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // not reached
}
