#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "interrupt.h"

// The handlers only take note. Neither leaves its call by a jump, writes
// or ends the process: the main thread does all of that once a call it
// made comes back cut short. SIGALRM is left as the tool found it, so that
// an alarm sent from outside or left running by the parent does what it
// does to any program.

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
const size_t kInterruptCount = sizeof kInterrupts / sizeof kInterrupts[0];

// After an interrupt the tool's own timer fires every tick, so that a call
// that waits, or one the interrupt came just before, is cut short within
// a tick. Its signal is SIGURG, which does nothing by default: one sent
// from outside only cuts a call short, and the call is made again.
const int kTickSignal = SIGURG;
const long kTickNanoseconds = 10 * 1000 * 1000;
// In static memory, not on the handler's stack: qemu-user 7.2 on x86-64
// crashes the handler that hands timer_settime a pointer into its stack.
static const struct itimerspec kEveryTick = {{0, kTickNanoseconds},
                                             {0, kTickNanoseconds}};

// A timer needs an entry in the user's queue of pending signals, which a
// limit (RLIMIT_SIGPENDING) or another process may have used up. Then a
// thread of the tool's own ticks instead: a signal other than a real-time
// one, sent to a thread, needs no entry. Its stack is static, as all the
// tool's memory is; a few pages of it are touched.
const size_t kTickerStackSize = 256 * 1024;
alignas(64) static unsigned char ticker_stack[kTickerStackSize];
static pthread_t main_thread;
static sem_t interrupt_came;  // posted by the handler where no timer ticks

static volatile sig_atomic_t caught = 0;  // the interrupt's signal number
static timer_t ticker;
static bool timer_ticks;
static bool catching[kInterruptCount];
static struct timespec grace_start;

// Runs with the other interrupts and the tick blocked (sa_mask), so that a
// second interrupt can neither come between the two steps nor take the
// first one's place. sem_post may be called in a handler; pthread_create
// may not, so the thread waits from the start.
static void note(int signal_number) {
  if (caught != 0)
    return;
  caught = signal_number;
  if (timer_ticks)
    timer_settime(ticker, 0, &kEveryTick, nullptr);
  else
    sem_post(&interrupt_came);
}

// Its only work is to cut short the call that waits.
static void tick(int) {}

// The interrupts, and nothing else.
static void interrupts_only(sigset_t *set) {
  sigemptyset(set);
  for (int signal_number : kInterrupts)
    sigaddset(set, signal_number);
}

// No SA_RESTART: a call that waits comes back cut short.
static void handle(int signal_number, void (*handler)(int)) {
  struct sigaction now = {};
  now.sa_handler = handler;
  interrupts_only(&now.sa_mask);
  sigaddset(&now.sa_mask, kTickSignal);
  sigaction(signal_number, &now, nullptr);
}

static void back_to_default(int signal_number) {
  struct sigaction by_default = {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal_number, &by_default, nullptr);
}

// The ticker thread: once the interrupt has come, a tick to the main
// thread, every tick.
static void *tick_by_hand(void *) {
  while (sem_wait(&interrupt_came) != 0) {
  }
  const struct timespec kOneTick = {0, kTickNanoseconds};
  for (;;) {
    nanosleep(&kOneTick, nullptr);
    pthread_kill(main_thread, kTickSignal);
  }
  return nullptr;
}

// Every signal blocked in the thread, so that each one sent to the process
// comes to the main thread, as if there were no other.
static void start_ticker_thread() {
  main_thread = pthread_self();
  sem_init(&interrupt_came, 0, 0);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, ticker_stack, kTickerStackSize);
  sigset_t all, was;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &was);
  pthread_t thread;
  pthread_create(&thread, &attributes, tick_by_hand, nullptr);
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
  pthread_attr_destroy(&attributes);
}

static void start_ticker() {
  struct sigevent on_tick = {};
  on_tick.sigev_notify = SIGEV_SIGNAL;
  on_tick.sigev_signo = kTickSignal;
  timer_ticks = timer_create(CLOCK_MONOTONIC, &on_tick, &ticker) == 0;
  if (!timer_ticks)
    start_ticker_thread();
  handle(kTickSignal, tick);
  // The ticks must come whatever mask the tool inherits.
  sigset_t tick_only;
  sigemptyset(&tick_only);
  sigaddset(&tick_only, kTickSignal);
  sigprocmask(SIG_UNBLOCK, &tick_only, nullptr);
}

void catch_interrupts() {
  start_ticker();
  for (size_t i = 0; i < kInterruptCount; i++) {
    struct sigaction was;
    if (sigaction(kInterrupts[i], nullptr, &was) != 0 ||
        was.sa_handler == SIG_IGN)  // nohup, a background job
      continue;
    handle(kInterrupts[i], note);
    catching[i] = true;
  }
}

bool interrupted() { return caught != 0; }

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

void start_grace() { clock_gettime(CLOCK_MONOTONIC, &grace_start); }

bool grace_over() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long kNano = 1000 * 1000 * 1000;
  const long long waited = (now.tv_sec - grace_start.tv_sec) * kNano +
                           now.tv_nsec - grace_start.tv_nsec;
  return waited >= static_cast<long long>(kGraceSeconds) * kNano;
}

// So that a caller sees the run ended by the signal, and a shell 128 plus
// its number.
void end_by_interrupt() {
  const int signal_number = caught;
  back_to_default(signal_number);
  raise(signal_number);
  _exit(128 + signal_number);  // not reached
}
