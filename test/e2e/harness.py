"""Runs the program as the end-to-end cases need it: plainly, on a terminal,
into an output read slowly or not at all, or sent a signal once under way.

Every function returns a Result: what the program wrote to standard output
and standard error, and its status, -N where signal N ended it. Nothing
here waits by the clock for the program to end: a run that hangs is ended
by its case's deadline (conftest.py). Nothing reads more than BOUND bytes
of a run's output from a pipe: a run that writes for ever fails its case
there (PastBound), as one that fills a file to its limit does (conftest.py).
"""
import contextlib
import dataclasses
import fcntl
import json
import os
import random
import re
import resource
import select
import selectors
import signal
import socket
import struct
import subprocess
import termios
import time
import types

import pexpect
import psutil

import deadlines

F_SETPIPE_SZ = 1031
# The build's sizes in bytes, under the names the C++ gives them
# (kBlockSize, kSinkSize, ...; src/core/sizes.h.in), from the sizes.json
# that CMake writes beside the program: conftest.py reads them in
# (read_sizes) before any case is collected.
sizes = types.SimpleNamespace()
# A moment, in seconds: for a signal to reach a run, and for a Windows
# program, whose waits /proc does not show as a Linux one's, to reach the
# call that waits (settle).
START = 1.0
# The grace time an interrupted run has for its last writes.
GRACE = 2
# How a run that crashed ends: by SIGILL, SIGABRT, SIGBUS, SIGFPE or
# SIGSEGV, as the parent or a shell tells it; under wine, by the low byte of
# an access violation's, an illegal instruction's or a division by zero's
# exception code (the 32-bit wine under qemu reports that division as an
# invalid floating-point operation, 0x90). A run of a case that fails so is
# noted in `crashes`, and no case after it runs.
CRASHED = {-4, -6, -7, -8, -11, 132, 134, 135, 136, 139}
CRASHED_ON_WINDOWS = {0x05, 0x1D, 0x94, 0x90}
crashes = []
# The most a run may write into one file (the limit on a file's size that
# every process a case starts inherits, conftest.py), and the most of a
# run's output that is read from a pipe: far more than any case's output
# (the largest, the parallel runs', is under 100 MB), far less than a disk
# holds.
BOUND = 256 << 20


class PastBound(AssertionError):
    """A run wrote more than BOUND bytes into a pipe."""


def bounded(data, what="standard output"):
    """data, if it is within BOUND."""
    if len(data) > BOUND:
        raise PastBound("%s: more than its bound of %d MiB: the run writes "
                        "for ever" % (what, BOUND >> 20))
    return data


@contextlib.contextmanager
def past_the_bound():
    """Lifts this process's own limit on a file's size, for making a sparse
    file larger than BOUND; the runs it starts meanwhile have none either."""
    limit = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit[1], limit[1]))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, limit)


def collect(proc):
    """What proc writes into its pipes (standard output, standard error)
    until it closes them, at most BOUND bytes of each; then its status.
    A run past the bound is killed."""
    got = {}
    with selectors.DefaultSelector() as pipes:
        for name, pipe in (("standard output", proc.stdout),
                           ("standard error", proc.stderr)):
            if pipe is not None:
                got[name] = bytearray()
                pipes.register(pipe, selectors.EVENT_READ, name)
        while pipes.get_map():
            for key, _ in pipes.select():
                chunk = os.read(key.fd, 1 << 20)
                if not chunk:
                    pipes.unregister(key.fileobj)
                    key.fileobj.close()
                    continue
                got[key.data] += chunk
                if len(got[key.data]) > BOUND:
                    proc.kill()
                    bounded(got[key.data], key.data)
    return (bytes(got.get("standard output", b"")),
            bytes(got.get("standard error", b"")), proc.wait())


def capture(argv, stdin=subprocess.DEVNULL, stdout=None, stderr=None, **popen):
    """A run of argv, its standard output and standard error captured (at
    most BOUND bytes of each) unless given: a Result."""
    proc = subprocess.Popen(
        argv, stdin=subprocess.PIPE if isinstance(stdin, bytes) else stdin,
        stdout=subprocess.PIPE if stdout is None else stdout,
        stderr=subprocess.PIPE if stderr is None else stderr, **popen)
    if isinstance(stdin, bytes):
        # Small: a listing of paths, written before anything is read.
        proc.stdin.write(stdin)
        proc.stdin.close()
    return Result(*collect(proc))


def read_sizes(path):
    with open(path) as f:
        sizes.__dict__.update(json.load(f))
    sizes.path = os.path.abspath(path)


# Lines of standard error that wine writes of its own, not the program: a
# failing case that met one says so (conftest.py).
WINE_SAYS = re.compile(rb"^(wine client error|wine: ).*", re.M)
wine_errors = []


@dataclasses.dataclass
class Result:
    out: bytes
    err: bytes
    status: object  # an int, or why there is none
    held_at_signal: int = 0
    ended_after: float = 0  # seconds from the signal to the end of the run
    ended_unsent: bool = False  # the run ended before the signal was sent

    def __post_init__(self):
        if self.status in CRASHED:
            crashes.append(self.status)
        wine_errors.extend(m.group().decode(errors="replace")
                           for m in WINE_SAYS.finditer(self.err or b""))

    def __iter__(self):
        return iter((self.out, self.err, self.status))


ELF_MAGIC = b"\x7fELF"
PT_INTERP = 3  # the program header that names the loader


def is_static(path):
    """Whether the ELF program at path is linked statically: it names no
    loader (static-pie programs included)."""
    try:
        with open(path, "rb") as f:
            head = f.read(64)
            if len(head) < 64 or head[:4] != ELF_MAGIC:
                return False
            wide, order = head[4] == 2, "<" if head[5] == 1 else ">"
            if wide:
                phoff, = struct.unpack_from(order + "Q", head, 32)
                phentsize, phnum = struct.unpack_from(order + "HH", head, 54)
            else:
                phoff, = struct.unpack_from(order + "I", head, 28)
                phentsize, phnum = struct.unpack_from(order + "HH", head, 42)
            f.seek(phoff)
            table = f.read(phentsize * phnum)
    except OSError:
        return False
    if len(table) < phentsize * phnum:
        return False
    return all(struct.unpack_from(order + "I", table, i * phentsize)[0] != PT_INTERP
               for i in range(phnum))


@dataclasses.dataclass
class Program:
    """The program under test and how to run it."""
    path: str
    launcher: list
    eol: str = "lf"
    windows: bool = False
    shim: str = None
    holder: str = None
    crash: str = None

    def argv(self, *args):
        return self.launcher + [self.path] + [str(a) for a in args]

    def env(self, **more):
        env = dict(os.environ)
        if self.launcher:
            # wine turns argument bytes into UTF-16 by the locale's
            # character set.
            env["LC_ALL"] = "C.UTF-8"
        env.update(more)
        return env

    def text(self, data):
        """Bytes as the platform writes them: CR LF for each LF on Windows."""
        if isinstance(data, str):
            data = os.fsencode(data)
        return data.replace(b"\n", b"\r\n") if self.eol == "crlf" else data

    def run(self, *args, stdin=subprocess.DEVNULL, stdout=None, stderr=None,
            env=None, preexec_fn=None):
        """A plain run; standard output and standard error are captured
        (capture) unless given."""
        return capture(self.argv(*args), stdin=stdin, stdout=stdout,
                       stderr=stderr, env=self.env(**(env or {})),
                       preexec_fn=preexec_fn)

    def shimmed_env(self, **settings):
        """The environment that preloads the signal shim, with its
        IDSCAN_SHIM_* settings given as raise_at=..., grace=... (one
        given as None is left unset)."""
        env = {"LD_PRELOAD": self.shim,
               "ASAN_OPTIONS": "verify_asan_link_order=0"}
        for name, value in settings.items():
            if value is None:
                continue
            env["IDSCAN_SHIM_" + name.upper().replace("RAISE_AT", "RAISE")] = value
        return env


def write(path, data):
    """A file holding the given bytes (or str, as UTF-8)."""
    if isinstance(data, str):
        data = data.encode()
    with open(path, "wb") as f:
        f.write(data)
    return path


def many_lines():
    """2000 marker lines, about 44 KiB."""
    return b"".join(b"@(#)line %d of many\n" % i for i in range(1, 2001))


def numbered_lines(count=300000):
    """`@(#)line N` for N from 1: the input of the interrupt cases, and the
    report lines it makes."""
    text = b"".join(b"@(#)line %d\n" % i for i in range(1, count + 1))
    return text, text.replace(b"@(#)", b"\t")


def reports(data, eol="lf"):
    """The report lines the program makes of data."""
    want, at = bytearray(), 0
    end = re.compile(rb"[\0\n\r]")
    line_end = b"\r\n" if eol == "crlf" else b"\n"
    while (m := data.find(b"@(#)", at)) >= 0:
        t = end.search(data, m + 4)
        stop = t.start() if t else len(data)
        want += b"\t" + data[m + 4:stop] + line_end
        at = stop + 1
    return bytes(want)


def read_all(fd):
    """What fd gives until its writers have gone: at most BOUND bytes."""
    data = bytearray()
    while True:
        chunk = os.read(fd, 1 << 20)
        if not chunk:
            return bytes(data)
        data += chunk
        bounded(data)


def raw_pty():
    """A terminal pair that passes bytes through unchanged on output."""
    master, slave = os.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST  # no LF to CR LF
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


def read_until(fd, want, data=b""):
    """Reads fd until `want` has arrived or the writer has gone."""
    while want not in data:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        data = bounded(data + chunk)
    return data


def on_terminal(program, which, *args):
    """Standard output (which="stdout") or standard error a terminal, the
    other a file."""
    def streams():  # in the program's process, its streams on the terminal
        attrs = termios.tcgetattr(0)
        attrs[1] &= ~termios.OPOST  # no LF to CR LF
        termios.tcsetattr(0, termios.TCSANOW, attrs)
        other = os.open("other", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        nothing = os.open(os.devnull, os.O_RDONLY)
        os.dup2(other, 2 if which == "stdout" else 1)
        os.dup2(nothing, 0)
        os.close(other)
        os.close(nothing)
    argv = program.argv(*args)
    child = pexpect.spawn(argv[0], argv[1:], env=program.env(), echo=False,
                          preexec_fn=streams, timeout=None)
    shown = b""
    while True:  # until the program's end closes the terminal
        try:
            chunk = child.read_nonblocking(65536, timeout=None)
        except pexpect.EOF:
            break
        shown = bounded(shown + chunk, "the terminal")
    child.wait()
    status = child.exitstatus if child.signalstatus is None \
        else -child.signalstatus
    with open("other", "rb") as f:
        kept = f.read()
    if which == "stdout":
        return Result(shown, kept, status)
    return Result(kept, shown, status)


def terminal_as_path(program, ending, *args):
    """TTY among args is a terminal's path: a line is typed, then the input
    ends by Ctrl-D with the terminal left open (ending="ctrl-d"), or by a
    hangup, the program running as a session leader (ending="hangup")."""
    master, slave = raw_pty()
    path = os.ttyname(slave)
    argv = program.argv(*[path if a == "TTY" else a for a in args])
    out_r, out_w = os.pipe()
    # As a session leader with no terminal of its own, a program that opens
    # a terminal without O_NOCTTY makes it its controlling terminal.
    proc = subprocess.Popen(argv, env=program.env(), stdin=subprocess.DEVNULL,
                            stdout=out_w, stderr=subprocess.PIPE,
                            start_new_session=True)
    os.close(out_w)
    os.write(master, b"@(#)typed\n")
    out = read_until(out_r, program.text(b"\ttyped\n"))
    if ending == "ctrl-d":
        os.write(master, termios.tcgetattr(slave)[6][termios.VEOF])
        os.close(slave)
    else:
        os.close(slave)
        os.close(master)  # the terminal hangs up
    _, err, _ = collect(proc)
    out += read_all(out_r)
    os.close(out_r)
    if ending == "ctrl-d":
        os.close(master)
    return Result(out, err, proc.returncode)


def slow_reader(program, kind, *args):
    """Standard output a non-blocking pipe or socket (kind), read slowly
    once the writes have begun to fail."""
    if kind == "socket":
        # A socket takes part of a large write, where a pipe takes none.
        w, r = (s.detach() for s in socket.socketpair())
    else:
        r, w = os.pipe()
    os.set_blocking(w, False)
    proc = subprocess.Popen(program.argv(*args), env=program.env(),
                            stdin=subprocess.DEVNULL, stdout=w,
                            stderr=subprocess.PIPE)
    os.close(w)
    time.sleep(0.5)  # let the output fill and the writes fail
    out = b""
    while True:
        chunk = os.read(r, 4096)
        if not chunk:
            break
        out = bounded(out + chunk)
        time.sleep(0.0005)
    os.close(r)
    return Result(out, *collect(proc)[1:])


def signals_named(names):
    """Signal numbers by name (ALRM ...), or ALL for every one but the
    interrupts (and SIGKILL and SIGSTOP, which no mask holds)."""
    names = list(names)
    if names == ["ALL"]:
        return set(signal.valid_signals()) - {
            signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL,
            signal.SIGSTOP}
    return {getattr(signal, "SIG" + name) for name in names}


def start_as_asked(blocked=(), ignored=(), alarm=0, pending=(), limits=None,
                   uid=None):
    """For preexec_fn: the signals a parent may leave a program blocked or
    ignored, blocked ones already pending, and an alarm left running; and
    SIGINT as a user's shell leaves it, where a background job's starts out
    ignored. limits: resource limits to start under, {RLIMIT_...: value};
    uid: the user to run as, where not this process's (as root only)."""
    blocked, ignored = signals_named(blocked), signals_named(ignored)
    pending = signals_named(pending)

    def start():
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        for number in ignored:
            signal.signal(number, signal.SIG_IGN)
        signal.pthread_sigmask(signal.SIG_BLOCK, blocked | pending)
        for number in pending:
            os.kill(os.getpid(), number)
        for limit, value in (limits or {}).items():
            resource.setrlimit(limit, (value, value))
        if uid is not None:
            os.setgroups([])
            os.setgid(uid)
            os.setuid(uid)
        if alarm > 0:
            signal.setitimer(signal.ITIMER_REAL, alarm)
    return start


def held_stdin(program, data, *args, env=None, **start):
    """Standard input a pipe that holds data (up to 1 MiB) and is held open,
    without more, until the run ends; standard output and standard error
    files."""
    r, w = os.pipe()
    fcntl.fcntl(w, F_SETPIPE_SZ, 1 << 20)
    os.write(w, data)
    with open("out", "w+b") as out, open("err", "w+b") as err:
        proc = subprocess.Popen(program.argv(*args), stdin=r, stdout=out,
                                stderr=err, env=program.env(**(env or {})),
                                preexec_fn=start_as_asked(**start))
        os.close(r)
        status = proc.wait()
        os.close(w)
        out.seek(0)
        err.seek(0)
        return Result(out.read(), err.read(), status)


def random_moments(program, trials, kind, env=None):
    """Runs reading INPUT, a FIFO given a line and held open (kind="fifo")
    or a terminal ("tty"), each sent INT, TERM or HUP at a random moment of
    its first 20 ms, SIGINT as a user's shell leaves it (start_as_asked)
    whatever this process was started with. The runs that did not end by
    their signal, and how they ended."""
    wrong = []
    if kind == "fifo":
        os.mkfifo("moments")
    for _ in range(trials):
        if kind == "fifo":
            holder = os.open("moments", os.O_RDWR)  # a writer that stays
            os.write(holder, b"@(#)a\n")
            ends, path = [holder], "moments"
        else:
            master, slave = raw_pty()
            ends, path = [master, slave], os.ttyname(slave)
        proc = subprocess.Popen(program.argv(path), env=program.env(**(env or {})),
                                stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL,
                                preexec_fn=start_as_asked())
        time.sleep(random.uniform(0, 0.02))
        number = random.choice([signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
        proc.send_signal(number)
        status = proc.wait()
        if status != -number:
            wrong.append("%s: %s" % (number.name, status))
        for end in ends:
            os.close(end)
    return wrong


def _new_fifo(path):
    if os.path.lexists(path):
        os.remove(path)
    os.mkfifo(path)


def feed_fifo(kind):
    """Makes the FIFO `feed` and writes it, in a child process, until the
    reader ends: "endless-text" (a marker, then text with no end),
    "whole-and-half" ("@(#)whole\\n@(#)half", then held open), "no-writer"
    (nobody opens it, so its open waits). A FIFO `feed` left by an earlier
    run of the case is made anew."""
    _new_fifo("feed")
    if kind == "no-writer":
        return None
    pid = os.fork()
    if pid == 0:
        try:
            with open("feed", "wb", buffering=0) as f:
                if kind == "whole-and-half":
                    f.write(b"@(#)whole\n@(#)half")
                    signal.pause()
                else:
                    f.write(b"@(#)")
                    while True:
                        f.write(b"x" * 65536)
        except (BrokenPipeError, OSError):
            pass
        os._exit(0)
    return pid


def outside_signal(program, name, at_start, wait, *args):
    """Starts a run with signal `name` ignored or blocked (at_start) while it
    waits: on the open of the FIFO at the argument FEED, which has no writer
    yet (wait="fifo"), or on a write to standard error, a pipe that is full
    (wait="stderr"); sends the signal, then lets the wait end: a writer
    writes "@(#)x" into the FIFO, or a reader empties the pipe (what it held
    before the run is left out of the result's err)."""
    number = getattr(signal, "SIG" + name)
    start = start_as_asked(blocked=[name] if at_start == "blocked" else [],
                           ignored=[name] if at_start == "ignored" else [])
    err_r, err_w = os.pipe()
    held = 0
    if wait == "fifo":
        _new_fifo("feed")
        args = ["feed" if a == "FEED" else a for a in args]
    else:
        os.set_blocking(err_w, False)
        try:
            while True:
                held += os.write(err_w, b"-" * 4096)
        except BlockingIOError:
            pass
        os.set_blocking(err_w, True)
    with open("out", "w+b") as out:
        proc = subprocess.Popen(program.argv(*args), env=program.env(),
                                stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err_w, preexec_fn=start)
        os.close(err_w)
        settle(program, proc)
        proc.send_signal(number)
        time.sleep(START / 5)
        settle(program, proc)
        if wait == "fifo":
            with open("feed", "wb") as f:
                f.write(b"@(#)x")
        err = read_all(err_r)
        os.close(err_r)
        status = proc.wait()
        out.seek(0)
        return Result(out.read(), err[held:], status)


def waits(pid):
    """Whether process pid waits in a system call (a read, an open, a write,
    a poll), as /proc shows it: natively, under valgrind or qemu alike."""
    try:
        state = psutil.Process(pid).status()
        with open("/proc/%d/syscall" % pid) as f:  # psutil does not show it
            call = f.read().split()[0]
    except (psutil.Error, OSError, IndexError):
        return False
    return state == psutil.STATUS_SLEEPING and call not in ("running", "-1")


def stopped(pid):
    """Whether process pid stands stopped (SIGSTOP)."""
    try:
        return psutil.Process(pid).status() == psutil.STATUS_STOPPED
    except psutil.Error:
        return False


def until_stopped(proc):
    """Waits until the run has stopped itself (the signal shim's
    IDSCAN_SHIM_STOP) or ended; returns whether it stopped."""
    while proc.poll() is None and not stopped(proc.pid):
        time.sleep(0.005)
    return proc.poll() is None


def one_page_pipe():
    """A pipe that holds one page, its write end non-blocking: (r, w)."""
    r, w = os.pipe()
    fcntl.fcntl(w, F_SETPIPE_SZ, 4096)
    os.set_blocking(w, False)
    return r, w


def read_past(pid, path, offset):
    """Whether process pid has read the file at path past offset: an open
    descriptor of its on that file stands there."""
    try:
        return any(f.path == os.path.abspath(path) and f.position > offset
                   for f in psutil.Process(pid).open_files())
    except psutil.Error:
        return False


def settle(program, proc, *paths):
    """Waits until the run waits in a system call, or has scanned the first
    read block of a regular file among paths larger than one (it has read
    past it), or has ended; a run that does none of these (one that scans
    without end) is given a moment. A Windows program, whose waits wine
    shows otherwise, is given a moment at once."""
    if program.windows:
        time.sleep(START / 5)
        return
    block = sizes.kBlockSize
    files = [p for p in paths if isinstance(p, str) and os.path.isfile(p)
             and os.path.getsize(p) > block]
    until = time.monotonic() + START * deadlines.factor(" ".join(program.launcher))
    while proc.poll() is None and time.monotonic() < until:
        if waits(proc.pid) or any(read_past(proc.pid, p, block) for p in files):
            return
        time.sleep(0.005)


def _held(output, reader):
    """How much a stalled output holds, unread."""
    fd = reader.fileno() if output == "stalled-socket" else reader
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def interrupt(program, signame, output, feed, *args, env=None, err_to_out=False,
              under_way=b"", blocked=(), ignored=(), alarm=0, limits=None,
              uid=None):
    """Sends signame (INT, TERM, HUP) once the run is under way.

    signame INT-ignored (or another) starts the run with SIGINT ignored,
    INT-blocked with it blocked, sends it, and then, the run going on, TERM;
    INT+TERM (or others) sends the second a moment after the first.
    blocked, ignored and alarm are the signals blocked and ignored at start
    and an alarm left running, as a parent may leave them, and limits and
    uid the resource limits and the user the run starts under
    (start_as_asked); err_to_out sends
    standard error where standard output goes (2>&1).

    output is standard output: "file", a "pipe" read as it comes, or a
    "stalled-pipe", a "stalled-socket" or a non-blocking "stalled-nb-pipe"
    that nobody reads until the run has ended, or a "paused-pipe",
    non-blocking and of a page, that nobody reads until the signal and then
    as it comes; for the last three, the result's held_at_signal is how
    much the output held unread when the signal was sent. feed is what the
    FIFO at the argument FEED gives (feed_fifo), or "none".

    The run is under way once a stalled output is full; once `under_way`,
    if given, or the whole line of "whole-and-half", is all in the output;
    for "endless-text" once a long text has begun to go out; else, for a
    Windows run, once its output has begun, which alone shows that it
    catches interrupts; else after a moment."""
    signame, _, second = signame.partition("+")
    signame, _, at_start = signame.partition("-")
    first = getattr(signal, "SIG" + signame)
    number = signal.SIGTERM if at_start else first
    start = start_as_asked(
        blocked=list(blocked) + ([signame] if at_start == "blocked" else []),
        ignored=list(ignored) + ([signame] if at_start == "ignored" else []),
        alarm=alarm, limits=limits, uid=uid)
    feeder = feed_fifo(feed) if feed != "none" else None
    args = ["feed" if a == "FEED" else a for a in args]
    err = open("err", "w+b")
    reader = None
    if output == "file":
        out = open("out", "w+b")
    elif output == "stalled-socket":
        out, reader = socket.socketpair()
    elif output == "stalled-nb-pipe":
        reader, out = os.pipe()
        os.set_blocking(out, False)
    elif output == "paused-pipe":
        reader, out = os.pipe()
        fcntl.fcntl(out, F_SETPIPE_SZ, 4096)
        os.set_blocking(out, False)
    else:
        reader, out = os.pipe()
    proc = subprocess.Popen(program.argv(*args), env=program.env(**(env or {})),
                            stdin=subprocess.DEVNULL, stdout=out,
                            stderr=subprocess.STDOUT if err_to_out else err,
                            preexec_fn=start)
    got = b""
    reading = [output == "pipe"]
    if output in ("pipe", "paused-pipe"):
        os.close(out)
        os.set_blocking(reader, False)

    def a_moment():
        """Waits a moment, reading what a read pipe holds meanwhile."""
        if not reading[0]:
            time.sleep(0.01)
            return b""
        select.select([reader], [], [], 0.05)
        try:
            return os.read(reader, 1 << 20)
        except BlockingIOError:
            return b""

    def out_size():
        return os.path.getsize("out") if output == "file" else len(got)

    def out_starts_with(text):
        if output != "file":
            return got.startswith(text)
        with open("out", "rb") as f:
            return f.read(len(text)) == text

    if feed == "whole-and-half":
        under_way = b"\twhole\n"
    under_way = program.text(under_way)
    if output.startswith("stalled-") or output == "paused-pipe":
        # Full: it has held the same for a while, and the program waits
        # (which wine shows otherwise: there the first alone tells).
        before, same = -1, 0
        while (same < 20 or not (program.windows or waits(proc.pid))) \
                and proc.poll() is None:
            now = _held(output, reader)
            same = same + 1 if now == before and now > 0 else 0
            before = now
            time.sleep(0.01)
    elif under_way:
        while not out_starts_with(under_way) and proc.poll() is None:
            got = bounded(got + a_moment())
        settle(program, proc)  # on its next read
    elif feed == "endless-text":
        # A long text has begun to go out.
        while out_size() < (1 << 18) and proc.poll() is None:
            got = bounded(got + a_moment())
    elif program.windows:
        # wine shows no wait: only output tells that the run catches them.
        while out_size() == 0 and proc.poll() is None:
            got = bounded(got + a_moment())
    else:
        # The program waits, or scans a file it has begun to read.
        settle(program, proc, *args)
    if at_start:
        proc.send_signal(first)
        time.sleep(0.5)
        if proc.poll() is not None:
            err.write(b"[a signal %s at start ended the run]\n"
                      % at_start.encode())
    held = _held(output, reader) if reader is not None and output != "pipe" else 0
    unsent = proc.poll() is not None
    proc.send_signal(number)
    sent = time.monotonic()
    reading[0] = reading[0] or output == "paused-pipe"
    if second:
        time.sleep(0.1)
        proc.send_signal(getattr(signal, "SIG" + second))
    status = None
    while status is None:
        got = bounded(got + a_moment())
        status = proc.poll()
    ended_after = time.monotonic() - sent
    if reader is not None:
        # What the output holds, now that nothing writes to it.
        if output == "stalled-socket":
            out.close()
            reader.setblocking(True)
            while chunk := reader.recv(1 << 20):
                got = bounded(got + chunk)
            reader.close()
        else:
            if output not in ("pipe", "paused-pipe"):
                os.close(out)
            os.set_blocking(reader, True)
            got = bounded(got + read_all(reader))
            os.close(reader)
    if feeder:
        os.kill(feeder, signal.SIGKILL)
        os.waitpid(feeder, 0)
    err.seek(0)
    told = err.read()
    err.close()
    if output == "file":
        out.seek(0)
        got = out.read()
        out.close()
    return Result(got, told, status, held_at_signal=held,
                  ended_after=ended_after, ended_unsent=unsent)


# What `interrupted` accepts of standard output, besides the exact bytes:
# anything, the start of some bytes to a line end, or the start of them.
ANY = "any"


@dataclasses.dataclass(frozen=True)
class StartOf:
    want: bytes
    to_a_line_end: bool

    def __str__(self):
        return "%s of %d bytes" % (
            "the whole lines at the start" if self.to_a_line_end
            else "the start", len(self.want))


def lines_of(want):
    """Standard output the start of want, to a line end (or nothing)."""
    return StartOf(want, True)


def start_of(want):
    """Standard output the start of want, anywhere in a line."""
    return StartOf(want, False)


def _shown(data, limit=80):
    """Bytes, short, for a message: the end of a long output."""
    if len(data) <= limit:
        return repr(data)
    return "%d bytes, ending %r" % (len(data), data[-limit:])


def interrupted(program, signame, output, feed, want_out, want_err, *args,
                ends_by=None, raise_at=None, grace=None, **kw):
    """Sends signame once the run is under way (interrupt(), which takes
    the other keyword arguments: env=, blocked=, ignored=, alarm=,
    limits=, uid=, err_to_out=, under_way=) and checks that it ended by that signal, or
    by ends_by, with the standard output want_out and standard error
    want_err (as the platform writes them, program.text). want_out is
    bytes, ANY, lines_of(bytes) or start_of(bytes). signame INT-ignored or
    INT-blocked ends by the TERM sent after it; INT+TERM must still end by
    the first. On Windows, where wine turns SIGINT into Ctrl-C, a run so
    ended has status 58 (of STATUS_CONTROL_C_EXIT, 0xC000013A).

    Natively, the signal shim is in the run: it places a signal of the
    case's own (raise_at) and ends a run that spins on a full output with
    status 96; and, but for a stalled output, which only the grace time
    ends (grace: the shim's setting for it, if any), it stands the grace
    time's clock still, so that a run that waited for the grace time where
    its output is read would not end, and fail by the case's deadline.

    Returns the Result."""
    env = dict(kw.pop("env", None) or {})
    if program.shim:
        env.update(program.shimmed_env(
            raise_at=raise_at,
            grace=grace if output.startswith("stalled-") else "never"))
    elif raise_at is not None or grace is not None:
        raise ValueError("raise_at and grace need the signal shim: "
                         "mark the case `shim`")
    result = interrupt(program, signame, output, feed, *args, env=env, **kw)
    row = "%s, %s, %s" % (signame, output, feed)
    if program.windows:
        want_status = 58
    elif ends_by:
        want_status = -getattr(signal, "SIG" + ends_by)
    elif "-" in signame:
        want_status = -signal.SIGTERM
    else:
        want_status = -getattr(signal, "SIG" + re.split("[-+]", signame)[0])
    unsent = ", on its own before the signal was sent, with %d bytes " \
        "out" % len(result.out) if result.ended_unsent else ""
    assert result.status == want_status, "%s: ended with %s, not %s%s" % (
        row, result.status, want_status, unsent)
    out = result.out
    if isinstance(want_out, StartOf):
        want = program.text(want_out.want)
        cut = want_out.to_a_line_end and out[-1:] not in (b"", b"\n")
        assert want.startswith(out) and not cut, "%s: not %s: %s" % (
            row, want_out, _shown(out))
    elif want_out != ANY:
        assert out == program.text(want_out), "%s: stdout %s, not %s" % (
            row, _shown(out), _shown(program.text(want_out)))
    assert result.err == program.text(want_err), "%s: stderr %s" % (
        row, _shown(result.err, 200))
    return result


def shimmed(program, raise_at, grace, data, *args, **start):
    """A run with the signal shim, which raises a signal at the moment
    raise_at says (CALL:N:SIGNAL, as the shim reads it) and ends the grace
    time never, at once (now), or as a lone line end has gone out
    (after-line-end); standard input holds data and is held open
    (held_stdin(), which takes the signals blocked or ignored at start as
    start). Returns the Result."""
    return held_stdin(program, data, *args,
                      env=program.shimmed_env(raise_at=raise_at, grace=grace),
                      **start)
