// Places a signal at a chosen moment of a run, for the interrupt cases.
// Preloaded into the tool (LD_PRELOAD), it raises a signal just before a
// chosen call reaches the system, where no signal from outside can be
// aimed: after the tool's last look for an interrupt, before the call that
// may wait, or inside a signal handler.
//   IDSCAN_SHIM_RAISE=CALL:N:SIGNAL  before the Nth CALL: open, read, or
//                                    wait (a read with nothing to read
//                                    yet), e.g. wait:1:15; close or write,
//                                    which the run may still make after the
//                                    signal; ppoll (just before a wait in
//                                    ppoll); handler (inside the tool's
//                                    signal handler, before it runs);
//                                    polled (as a wait in ppoll returns,
//                                    the output ready or not); blocked (as
//                                    the interrupts have just been blocked,
//                                    before a wait or at the run's end);
//                                    exit (as the process exits, after the
//                                    tool's last look).
//                                    SIGNAL is a number, or "alarm":
//                                    SIGALRM from the kernel's alarm timer.
//   IDSCAN_SHIM_STOP=CALL:N          the run stops itself (SIGSTOP) just
//                                    before the Nth CALL, so that the case
//                                    can act while it stands still, then
//                                    let it go on (SIGCONT): poll (a wait
//                                    in ppoll) or look (a poll that does
//                                    not wait)
//   IDSCAN_SHIM_GRACE=never          the monotonic clock stands still, so
//                                    that a run that needs the grace time
//                                    hangs
//   IDSCAN_SHIM_GRACE=now            the clock jumps 1000 s at each look,
//                                    so that the grace time is over at once
//   IDSCAN_SHIM_GRACE=after-line-end as now, from the moment a write of a
//                                    line end alone has returned
//   IDSCAN_SHIM_GRACE=kill:MS        SIGKILL ends the run MS milliseconds
//                                    after the interrupt's handler first
//                                    runs, by the system's own clock: a run
//                                    still in its grace time then ends by
//                                    SIGKILL
// Once the signal is raised, a later open or read means that the run went
// on after the interrupt: the process then exits with status 97. A read or
// write that would wait in the call, and once the signal is raised or an
// interrupt handled, a wait that only the run's input or output can end
// (waits_on), mean that it may wait on what never comes: status 98. A write
// refused for want of room right after another, with no wait in ppoll between
// them, means that the run spins: it exits with status 96. Programs other than
// idscan that start with the shim preloaded (timeout, python) are left alone.
// Both open and open64 are defined here, so neither may stand for the other.
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

const int kWentOn = 97;
const int kSpun = 96;
const int kWaitedOn = 98;
int counted = 0;
bool raised = false;
int raised_signal = 0;
bool grace_ended = false;
bool refused = false;  // the last write found no room, and no poll since
long jumps = 0;

template <typename Function>
Function next(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool in_idscan() {
  return strncmp(program_invocation_short_name, "idscan", 6) == 0;
}

// A SIGALRM as the kernel sends it when an alarm is due, which a handler
// cannot tell from the parent's alarm.
void kernel_alarm() {
  const struct itimerval soon = {{0, 0}, {0, 1}};
  setitimer(ITIMER_REAL, &soon, nullptr);
  const struct timespec while_it_comes = {0, 20 * 1000 * 1000};
  nanosleep(&while_it_comes, nullptr);
}

// Whether the plan in variable `name` is CALL:N, this the Nth call, and
// if so where the plan goes on after N.
const char *planned(const char *name, const char *call, int *counter) {
  const char *plan = getenv(name);
  const size_t length = strlen(call);
  if (!in_idscan() || plan == nullptr || strncmp(plan, call, length) != 0 ||
      plan[length] != ':')
    return nullptr;
  char *rest;
  const long n = strtol(plan + length + 1, &rest, 10);
  return ++*counter == n ? rest : nullptr;
}

void before(const char *call, bool goes_on = true) {
  if (!in_idscan())
    return;
  if (raised && goes_on)
    _exit(kWentOn);
  const char *rest = planned("IDSCAN_SHIM_RAISE", call, &counted);
  if (rest != nullptr && *rest == ':') {
    raised = true;
    raised_signal = strcmp(rest + 1, "alarm") == 0 ? SIGALRM : atoi(rest + 1);
    if (raised_signal == SIGALRM)
      kernel_alarm();
    else
      raise(raised_signal);
  }
}

bool interrupt_handled = false;

// A wait that only its input or output can end (a ppoll or poll with no
// timeout, the open of a FIFO that waits for its other end), once the
// signal has been raised or an interrupt handled: the run should have seen
// it and not waited. A signal raised and still pending, blocked, cuts the
// wait short as the tool opens the mask for it.
void waits_on(bool endless) {
  sigset_t pending;
  if (!in_idscan() || !endless || !(raised || interrupt_handled) ||
      sigpending(&pending) != 0 || sigismember(&pending, raised_signal) == 1)
    return;
  _exit(kWaitedOn);
}

// A read with nothing to read, or a write with no room, on a blocking
// descriptor waits in the system, where an interrupt that came just
// before cannot cut it short: never made, whether or not one came.
void waits_in_the_call(bool endless) {
  if (in_idscan() && endless)
    _exit(kWaitedOn);
}

bool blocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags != -1 && (flags & O_NONBLOCK) == 0;
}

bool ready(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  return next<int (*)(struct pollfd *, nfds_t, int)>("poll")(&p, 1, 0) != 0;
}

int stops_counted = 0;

void stop_before(const char *call) {
  if (planned("IDSCAN_SHIM_STOP", call, &stops_counted) != nullptr)
    raise(SIGSTOP);
}

bool grace_is(const char *how) {
  const char *grace = getenv("IDSCAN_SHIM_GRACE");
  return in_idscan() && grace != nullptr && strcmp(grace, how) == 0;
}

// SIGKILL by a timer of the system's, which needs no scheduling of the tool.
void kill_after(long ms) {
  struct sigevent kill_event = {};
  kill_event.sigev_notify = SIGEV_SIGNAL;
  kill_event.sigev_signo = SIGKILL;
  timer_t killer;
  struct itimerspec at = {};
  at.it_value = {ms / 1000, (ms % 1000) * 1000000};
  if (timer_create(CLOCK_MONOTONIC, &kill_event, &killer) == 0)
    next<int (*)(timer_t, int, const struct itimerspec *, struct itimerspec *)>(
        "timer_settime")(killer, 0, &at, nullptr);
}

int open_next(const char *name, const char *path, int flags, va_list args) {
  before("open");
  struct stat st;
  waits_on((flags & O_NONBLOCK) == 0 && stat(path, &st) == 0 &&
           S_ISFIFO(st.st_mode));
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(args, mode_t) : 0;
  return next<int (*)(const char *, int, ...)>(name)(path, flags, mode);
}

// The tool's handlers, each run through `wrapped`.
struct sigaction handlers[NSIG];

void wrapped(int signal_number, siginfo_t *info, void *context) {
  before("handler", false);
  const char *grace = getenv("IDSCAN_SHIM_GRACE");
  static bool killer_armed = false;
  if (in_idscan() && grace != nullptr && strncmp(grace, "kill:", 5) == 0 &&
      !killer_armed) {
    killer_armed = true;
    kill_after(atol(grace + 5));
  }
  const struct sigaction &tool = handlers[signal_number];
  if ((tool.sa_flags & SA_SIGINFO) != 0)
    tool.sa_sigaction(signal_number, info, context);
  else
    tool.sa_handler(signal_number);
  interrupt_handled = interrupt_handled || signal_number == SIGINT ||
                      signal_number == SIGTERM || signal_number == SIGHUP;
}

__attribute__((destructor)) void at_exit() { before("exit", false); }

}  // namespace

extern "C" {

int open(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_next("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_next("open64", path, flags, args);
  va_end(args);
  return fd;
}

int close(int fd) {
  before("close", false);
  return next<int (*)(int)>("close")(fd);
}

ssize_t write(int fd, const void *buf, size_t n) {
  before("write", false);
  waits_in_the_call(in_idscan() && blocking(fd) && !ready(fd, POLLOUT));
  const ssize_t wrote =
      next<ssize_t (*)(int, const void *, size_t)>("write")(fd, buf, n);
  if (!in_idscan())
    return wrote;
  const bool no_room = wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  if (no_room && refused)
    _exit(kSpun);
  refused = no_room;
  if (wrote == 1 && *static_cast<const char *>(buf) == '\n' &&
      grace_is("after-line-end"))
    grace_ended = true;
  return wrote;
}

ssize_t read(int fd, void *buf, size_t n) {
  const bool waits = !ready(fd, POLLIN);
  before(waits ? "wait" : "read");
  waits_in_the_call(waits && blocking(fd));
  return next<ssize_t (*)(int, void *, size_t)>("read")(fd, buf, n);
}

int poll(struct pollfd *fds, nfds_t n, int timeout) {
  if (timeout != 0)
    stop_before("poll");
  else
    stop_before("look");
  waits_on(timeout < 0);
  return next<int (*)(struct pollfd *, nfds_t, int)>("poll")(fds, n, timeout);
}

int ppoll(struct pollfd *fds, nfds_t n, const struct timespec *timeout,
          const sigset_t *mask) {
  stop_before("poll");
  refused = false;
  before("ppoll", false);
  waits_on(timeout == nullptr);
  const int ready =
      next<int (*)(struct pollfd *, nfds_t, const struct timespec *,
                   const sigset_t *)>("ppoll")(fds, n, timeout, mask);
  before("polled", false);
  return ready;
}

// The interrupts blocked: SIGTERM among those blocked.
int sigprocmask(int how, const sigset_t *set, sigset_t *old) {
  const int done = next<int (*)(int, const sigset_t *, sigset_t *)>(
      "sigprocmask")(how, set, old);
  if (how == SIG_BLOCK && set != nullptr && sigismember(set, SIGTERM) == 1)
    before("blocked", false);
  return done;
}

int sigaction(int signal_number, const struct sigaction *act,
              struct sigaction *old) {
  auto real = next<int (*)(int, const struct sigaction *, struct sigaction *)>(
      "sigaction");
  if (act == nullptr || !in_idscan() || signal_number <= 0 ||
      signal_number >= NSIG || act->sa_handler == SIG_DFL ||
      act->sa_handler == SIG_IGN)
    return real(signal_number, act, old);
  struct sigaction through = *act;
  handlers[signal_number] = *act;
  through.sa_sigaction = wrapped;
  through.sa_flags |= SA_SIGINFO;
  return real(signal_number, &through, old);
}

int clock_gettime(clockid_t clock, struct timespec *now) {
  const int got =
      next<int (*)(clockid_t, struct timespec *)>("clock_gettime")(clock, now);
  if (clock != CLOCK_MONOTONIC || !in_idscan())
    return got;
  if (grace_is("never"))
    *now = {1, 0};
  else if (grace_is("now") || grace_ended)
    now->tv_sec += 1000 * ++jumps;
  return got;
}

}  // extern "C"
