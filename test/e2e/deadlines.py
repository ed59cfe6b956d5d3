"""The one deadline policy of the end-to-end cases, and the clock it runs on.

A case's deadline is its own (the `deadline` marker, else DEFAULT seconds)
times how much slower the run's launcher makes the program: five times
through an emulator (qemu, wine), ten through valgrind, and times --slower
for a build that runs slower of itself (the sanitizers').

The clock counts only the time the machine gave the case: wall time less
the time in which the case's threads (this process's and those of
everything it started) wanted a processor and none of them had one, as
/proc/PID/task/TID/schedstat shows it. Of each half second (SPAN) that is
at least the longest wait of one thread less what all the others ran
meanwhile: while a thread waits, the case has no processor but for the
others' runs. A
load from outside makes the case's threads wait with none of them
running, and the clock stands still meanwhile; the case's own threads,
more of them runnable than there are processors, wait for each other
while the others run, and the clock goes on. So a hang, whether it waits
or spins, in one process or in many, runs its clock out.

  python3 deadlines.py [--launcher CMD] [--slower N]

prints the last-resort time for a whole run, in seconds, for CMake: at
most what CI's time leaves for it.
"""
import os
import shlex
import sys
import time

DEFAULT = 10
# A whole run's budget natively, of time given, before the launcher's
# factor: about five times what the slowest run (the native one, every case
# one after another) takes on a quiet machine.
WHOLE_RUN = 900
# CI gives the whole test command 90 minutes; a run's last resort must fire
# within what the builds and the runs before it leave, so that a run that
# hangs fails by name rather than with the whole command.
CI_LEFT = 3600
# How often the clock looks at the case's processes, in seconds: often
# enough to see most of the short runs a case makes.
TICK = 0.02
# The wall time a case may take, as a multiple of its deadline, before the
# last resort ends it: only for a machine whose load starves every process.
STARVED = 10


def factor(launcher, slower=1):
    words = shlex.split(launcher or "")
    if not words:
        emulator = 1
    elif any("valgrind" in w for w in words):
        emulator = 10
    else:
        emulator = 5
    return emulator * slower


def deadline(own, launcher, slower=1):
    return (own or DEFAULT) * factor(launcher, slower)


# Each process's parent, by its id, read once: again only where the parent
# has gone, so that the process may have a new one. (psutil's own walk,
# children(recursive=True), reads every process's parent on each call: ten
# times as long, too long for every tick.)
_parents = {}


def _descendants(root):
    """The processes under root, by their parents."""
    # Imported here: CMake runs this file, for a whole run's last resort,
    # with whatever python3 comes first, which may lack psutil.
    import psutil
    alive = set(psutil.pids())
    for pid in list(_parents):
        if pid not in alive:
            del _parents[pid]
    children = {}
    for pid in alive:
        parent = _parents.get(pid)
        if parent is None or parent not in alive:
            try:
                parent = psutil.Process(pid).ppid()
            except psutil.Error:  # it has gone
                parent = None
            _parents[pid] = parent
        children.setdefault(parent, []).append(pid)
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def _threads(pid):
    """Each thread of process pid: (seconds it has run, seconds it has
    waited for a processor), by its id."""
    found = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return found
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ran, waited = f.read().split()[:2]
        except (OSError, ValueError):
            continue
        found[int(tid)] = (int(ran) / 1e9, int(waited) / 1e9)
    return found


def descendants():
    return _descendants(os.getpid())


def lost(ran, waited):
    """Of a span in which each thread ran and waited for a processor as
    the lists say (seconds, thread by thread), the least time in which one
    of them waited and none ran."""
    total = sum(ran)
    return max([w - (total - r) for r, w in zip(ran, waited)] + [0.0])


# The time over which the clock weighs each thread's waits against the
# others' runs, in seconds: long beside the scheduler's turns, since a wait
# is counted only once the thread runs again.
SPAN = 0.5


class GivenClock:
    """Seconds of wall time since start, less those in which the threads
    of process root (this one) and its descendants wanted a processor and
    none had one; sampled by tick()."""

    def __init__(self, root=None):
        self.root = root or os.getpid()
        self.start = self.since = time.monotonic()
        self.given = self.before = 0.0  # given in all, and before `since`
        self.seen = self._now()  # as the threads stood at `since`

    def _now(self):
        now = {}
        for pid in [self.root] + _descendants(self.root):
            now.update(_threads(pid))
        return now

    def tick(self):
        now, wall = self._now(), time.monotonic()
        # A thread first seen since `since` started within the case: all
        # of its runs and its waits count.
        deltas = [(ran - self.seen.get(tid, (0.0, 0.0))[0],
                   waited - self.seen.get(tid, (0.0, 0.0))[1])
                  for tid, (ran, waited) in now.items()]
        span = wall - self.since
        self.given = self.before + span - min(
            span, lost(*zip(*deltas)) if deltas else 0.0)
        if span >= SPAN:
            self.before, self.since, self.seen = self.given, wall, now
        return self.given

    def wall(self):
        return time.monotonic() - self.start


def main(argv):
    launcher, slower = "", 1
    while argv:
        if argv[0] == "--launcher":
            launcher, argv = argv[1], argv[2:]
        elif argv[0] == "--slower":
            slower, argv = int(argv[1]), argv[2:]
        else:
            sys.exit("deadlines.py [--launcher CMD] [--slower N]")
    print(min(WHOLE_RUN * factor(launcher, slower), CI_LEFT))


if __name__ == "__main__":
    main(sys.argv[1:])
