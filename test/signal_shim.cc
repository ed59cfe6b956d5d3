// Places a signal at a chosen moment of a run, for the interrupt cases.
// Preloaded into the tool (LD_PRELOAD), it raises a signal just before the
// Nth open or read reaches the system: after the tool's last look for an
// interrupt, before the call that may wait, where no signal from outside
// can be aimed.
//   IDSCAN_SHIM_RAISE=CALL:N:SIGNAL  CALL is open, read, or wait: a read
//                                    with nothing to read yet; e.g. wait:1:15;
//                                    or close or write, which the run may
//                                    still make after the signal
//   IDSCAN_SHIM_GRACE=never          the grace timer is never armed, so
//                                    that a run which needs it hangs
//   IDSCAN_SHIM_GRACE=now            the grace timer fires at once
//   IDSCAN_SHIM_GRACE=kill:MS        SIGKILL ends the run MS milliseconds
//                                    after the grace timer is armed, by the
//                                    system's own clock: a run still in its
//                                    grace time then ends by SIGKILL
// Once the signal is raised, a later open or read means that the run went
// on after the interrupt: the process then exits with status 97. Programs
// other than idscan that start with the shim preloaded (timeout, python)
// are left alone.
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
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

const int kWentOn = 97;
int counted = 0;
bool raised = false;

template <typename Function>
Function next(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool in_idscan() {
  return strncmp(program_invocation_short_name, "idscan", 6) == 0;
}

void before(const char *call, bool goes_on = true) {
  if (!in_idscan())
    return;
  if (raised && goes_on)
    _exit(kWentOn);
  const char *plan = getenv("IDSCAN_SHIM_RAISE");
  const size_t length = strlen(call);
  if (plan == nullptr || strncmp(plan, call, length) != 0 ||
      plan[length] != ':')
    return;
  char *rest;
  const long n = strtol(plan + length + 1, &rest, 10);
  if (++counted == n && *rest == ':') {
    raised = true;
    raise(atoi(rest + 1));
  }
}

bool grace_is(const char *how) {
  const char *grace = getenv("IDSCAN_SHIM_GRACE");
  return in_idscan() && grace != nullptr && strcmp(grace, how) == 0;
}

int open_next(const char *name, const char *path, int flags, va_list args) {
  before("open");
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(args, mode_t) : 0;
  return next<int (*)(const char *, int, ...)>(name)(path, flags, mode);
}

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
  return next<ssize_t (*)(int, const void *, size_t)>("write")(fd, buf, n);
}

ssize_t read(int fd, void *buf, size_t n) {
  struct pollfd in = {fd, POLLIN, 0};
  before(poll(&in, 1, 0) == 0 ? "wait" : "read");
  return next<ssize_t (*)(int, void *, size_t)>("read")(fd, buf, n);
}

int timer_settime(timer_t timer, int flags, const struct itimerspec *value,
                  struct itimerspec *old) {
  struct itimerspec now = *value;
  const bool arming =
      value->it_value.tv_sec != 0 || value->it_value.tv_nsec != 0;
  if (arming && grace_is("never"))
    return 0;
  if (arming && grace_is("now"))
    now.it_value = {0, 1};
  return next<int (*)(timer_t, int, const struct itimerspec *,
                      struct itimerspec *)>("timer_settime")(timer, flags, &now,
                                                             old);
}

unsigned alarm(unsigned seconds) {
  const char *grace = getenv("IDSCAN_SHIM_GRACE");
  static bool killer_armed = false;
  if (seconds != 0 && in_idscan() && grace != nullptr &&
      strncmp(grace, "kill:", 5) == 0 && !killer_armed) {
    // A timer of the system's, which needs no scheduling of the tool.
    killer_armed = true;
    const long ms = atol(grace + 5);
    struct sigevent kill_event = {};
    kill_event.sigev_notify = SIGEV_SIGNAL;
    kill_event.sigev_signo = SIGKILL;
    timer_t killer;
    struct itimerspec at = {};
    at.it_value = {ms / 1000, (ms % 1000) * 1000000};
    if (timer_create(CLOCK_MONOTONIC, &kill_event, &killer) == 0)
      next<int (*)(timer_t, int, const struct itimerspec *,
                   struct itimerspec *)>("timer_settime")(killer, 0, &at,
                                                          nullptr);
  }
  if (seconds != 0 && grace_is("never"))
    return 0;
  if (seconds != 0 && grace_is("now")) {
    const struct itimerval soon = {{0, 0}, {0, 1}};
    setitimer(ITIMER_REAL, &soon, nullptr);
    return 0;
  }
  return next<unsigned (*)(unsigned)>("alarm")(seconds);
}

}  // extern "C"
