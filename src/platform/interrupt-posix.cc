#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "interrupt.h"
#include "wait-posix.h"
#include "write.h"

sigjmp_buf back_from_wait;
volatile sig_atomic_t in_wait = 0;

static volatile sig_atomic_t caught = 0;

// The grace time runs on a timer of the tool's own, whose SIGALRM tells
// itself apart (SI_TIMER) from one sent from outside or left by an alarm
// before exec, which does what it would do to any program.
static timer_t grace_timer;
static bool grace_timer_made = false;
static bool outside_alarm_dropped = false;  // ignored or blocked at start

static void note(int signal_number) {
  if (caught == 0) {
    caught = signal_number;
    if (grace_timer_made) {
      struct itimerspec grace = {};
      grace.it_value.tv_sec = kGraceSeconds;
      timer_settime(grace_timer, 0, &grace, nullptr);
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
  if (info->si_code == SI_TIMER && caught != 0) {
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

static void make_grace_timer() {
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
  struct sigevent event = {};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  grace_timer_made = timer_create(CLOCK_MONOTONIC, &event, &grace_timer) == 0;
}

void catch_interrupts() {
  make_grace_timer();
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
