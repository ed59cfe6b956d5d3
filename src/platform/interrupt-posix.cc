#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "interrupt.h"
#include "wait-posix.h"

// The handlers only take note. Neither leaves its call by a jump, writes
// or ends the process: the main thread does all of that once a call it
// made comes back cut short. Every call that may wait waits in ppoll,
// which an interrupt cuts short also where it came just before the wait,
// and the grace time is a timeout of that wait: the tool needs no timer,
// no thread and no signal of its own, so it works whatever the limits on
// the user's pending signals and processes. SIGALRM is left as the tool
// found it, so that an alarm sent from outside or left running by the
// parent does what it does to any program.

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
const size_t kInterruptCount = sizeof kInterrupts / sizeof kInterrupts[0];

static volatile sig_atomic_t caught = 0;  // the interrupt's signal number
static bool catching[kInterruptCount];
static bool grace_started = false;
static struct timespec grace_end;

// Runs with the other interrupts blocked (sa_mask), so that a second
// interrupt cannot take the first one's place.
static void note(int signal_number) {
  if (caught == 0)
    caught = signal_number;
}

// The interrupts, and nothing else.
static void interrupts_only(sigset_t *set) {
  sigemptyset(set);
  for (int signal_number : kInterrupts)
    sigaddset(set, signal_number);
}

// No SA_RESTART: a call that waits comes back cut short.
static void handle(int signal_number) {
  struct sigaction now = {};
  now.sa_handler = note;
  interrupts_only(&now.sa_mask);
  sigaction(signal_number, &now, nullptr);
}

static void back_to_default(int signal_number) {
  struct sigaction by_default = {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal_number, &by_default, nullptr);
}

void catch_interrupts() {
  for (size_t i = 0; i < kInterruptCount; i++) {
    struct sigaction was;
    if (sigaction(kInterrupts[i], nullptr, &was) != 0 ||
        was.sa_handler == SIG_IGN)  // nohup, a background job
      continue;
    handle(kInterrupts[i]);
    catching[i] = true;
  }
}

bool interrupted() { return caught != 0; }

const long long kNano = 1000 * 1000 * 1000;

// What is left of the grace time, none once it is over.
static struct timespec grace_left() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long left =
      (grace_end.tv_sec - now.tv_sec) * kNano + grace_end.tv_nsec - now.tv_nsec;
  if (left < 0)
    left = 0;
  return {static_cast<time_t>(left / kNano), static_cast<long>(left % kNano)};
}

// With the interrupts blocked from the look until ppoll opens them, one
// that comes after the last look still cuts the wait short: it stays
// pending until then. In the grace time the interrupt has come, and the
// wait only ends with it.
void wait_for(int fd, short events) {
  struct pollfd ready = {fd, events, 0};
  if (grace_started) {
    const struct timespec left = grace_left();
    ppoll(&ready, 1, &left, nullptr);
    return;
  }
  sigset_t interrupts, open;
  interrupts_only(&interrupts);
  sigprocmask(SIG_BLOCK, &interrupts, &open);
  if (caught == 0)
    ppoll(&ready, 1, nullptr, &open);
  sigprocmask(SIG_SETMASK, &open, nullptr);
}

// With the interrupts blocked, `caught` cannot change between the look and
// the return to the defaults; one that comes meanwhile waits, and ends the
// process by itself as they are unblocked.
bool stop_catching() {
  sigset_t interrupts, was;
  interrupts_only(&interrupts);
  sigprocmask(SIG_BLOCK, &interrupts, &was);
  const bool came = caught != 0;
  for (size_t i = 0; i < kInterruptCount && !came; i++)
    if (catching[i])
      back_to_default(kInterrupts[i]);
  sigprocmask(SIG_SETMASK, &was, nullptr);
  return came;
}

void start_grace() {
  clock_gettime(CLOCK_MONOTONIC, &grace_end);
  grace_end.tv_sec += static_cast<time_t>(kGraceSeconds);
  grace_started = true;
}

bool grace_over() {
  const struct timespec left = grace_left();
  return left.tv_sec == 0 && left.tv_nsec == 0;
}

// So that a caller sees the run ended by the signal, and a shell 128 plus
// its number.
void end_by_interrupt() {
  const int signal_number = caught;
  back_to_default(signal_number);
  raise(signal_number);
  _exit(128 + signal_number);  // not reached
}
