"""The one deadline policy of the end-to-end cases, and the clock it runs on.

A case's deadline is its own (the `deadline` marker, else DEFAULT seconds)
times how much slower the run's launcher makes the program: five times
through an emulator (qemu, wine), ten through valgrind, and times --slower
for a build that runs slower of itself (the sanitizers').

The clock counts only the time the machine gave the case: wall time less
the time the case's processes (this one and everything it started) waited
for a processor, read from /proc/PID/schedstat. A load that rises during a
run makes the case's processes wait more, not its clock run faster; a hang,
whether it waits or spins, still runs its clock out.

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


def _waited(pid):
    """How long, in seconds, process pid has waited for a processor."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[1]) / 1e9
    except (OSError, IndexError, ValueError):
        return None


def descendants():
    return _descendants(os.getpid())


class GivenClock:
    """Seconds of wall time since start, less the time this process and
    its descendants waited for a processor meanwhile; sampled by tick()."""

    def __init__(self):
        self.start = self.last = time.monotonic()
        self.given = 0.0
        self.seen = {os.getpid(): _waited(os.getpid()) or 0.0}

    def _waits(self):
        now = {}
        for pid in [os.getpid()] + descendants():
            waited = _waited(pid)
            if waited is not None:
                now[pid] = waited
        return now

    def tick(self):
        now, wall = self._waits(), time.monotonic()
        # A process first seen now started within the case: all its waits count.
        lost = sum(w - self.seen.get(pid, 0.0) for pid, w in now.items())
        span = wall - self.last
        self.given += span - min(span, max(0.0, lost))
        self.seen.update(now)
        self.last = wall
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
