#include <signal.h>
#include <unistd.h>

#include "interrupt.h"
#include "wait-posix.h"
#include "write.h"

sigjmp_buf back_from_wait;
volatile sig_atomic_t in_wait = 0;

static volatile sig_atomic_t caught = 0;

// The grace time runs on the alarm, set when the interrupt comes. Any
// other SIGALRM, sent (not SI_KERNEL), or from an alarm left running
// before exec, does what it would do to any program: that alarm stays
// where it is due before the grace time ends.
static volatile sig_atomic_t alarm_is_ours = 0;
static bool outside_alarm_dropped = false;  // ignored or blocked at start

static void note(int signal_number) {
  if (caught == 0) {
    caught = signal_number;
    alarm_is_ours = 1;
    const unsigned left = alarm(kGraceSeconds);
    if (left != 0 && left <= kGraceSeconds) {
      alarm_is_ours = 0;
      alarm(left);
    }
  }
  if (in_wait != 0) {
    in_wait = 0;
    siglongjmp(back_from_wait, 1);
  }
}

// Ends the process by `signal_number` as if nothing had caught it. Safe
// in a signal handler: only sigaction, sigprocmask, raise and _exit.
[[noreturn]] static void end_by(int signal_number) {
  struct sigaction by_default = {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal_number, &by_default, nullptr);
  raise(signal_number);
  // Blocked where a handler jumped out, or where this one runs.
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal_number);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  _exit(128 + signal_number);  // not reached
}

static void alarm_came(int, siginfo_t *info, void *) {
  if (info->si_code == SI_KERNEL && alarm_is_ours != 0) {
    // The grace time is over: a write still blocks. A line whose start
    // went out still gets its end, where the output takes it at once.
    end_open_lines();
    end_by(caught);
  }
  if (!outside_alarm_dropped)
    end_by(SIGALRM);
}

// No restart: a waiting open, read or write returns.
static void handle(int signal_number, void (*handler)(int)) {
  struct sigaction now = {};
  now.sa_handler = handler;
  sigemptyset(&now.sa_mask);
  now.sa_flags = 0;
  sigaction(signal_number, &now, nullptr);
}

static void catch_alarm() {
  struct sigaction was;
  sigset_t mask;
  sigemptyset(&mask);
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  outside_alarm_dropped =
      (sigaction(SIGALRM, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) ||
      sigismember(&mask, SIGALRM) == 1;
  struct sigaction now = {};
  now.sa_sigaction = alarm_came;
  sigemptyset(&now.sa_mask);
  now.sa_flags = SA_SIGINFO;
  sigaction(SIGALRM, &now, nullptr);
  // The grace time must work whatever mask the tool inherits.
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
}

void catch_interrupts() {
  catch_alarm();
  const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
  for (int signal_number : kInterrupts) {
    struct sigaction was;
    if (sigaction(signal_number, nullptr, &was) != 0 ||
        was.sa_handler == SIG_IGN)  // nohup, a background job
      continue;
    handle(signal_number, note);
  }
}

bool interrupted() { return caught != 0; }

// So that a caller sees the run ended by the signal, and a shell 128 plus
// its number.
void end_by_interrupt() { end_by(caught); }
