"""An interrupt (SIGINT, SIGTERM, SIGHUP) ends the run by that signal, with
the whole lines found out, whatever the run waits on: a read, an open, a
write into an output that takes no more. The grace time, two seconds,
lets the last writes wait; a line whose start went out gets its line end.
SIGALRM is left as the tool found it.

The cases marked `shim` place a signal with the signal shim
(test/support/signal_shim.cc) where no signal from outside can be aimed; natively,
`interrupted` stands the grace time's clock still for a run whose output
is read, so that a run that waited for the grace time hangs and fails by
its deadline.
"""
import collections
import contextlib
import fcntl
import functools
import os
import re
import resource
import signal
import socket
import subprocess
import sys
import time

import psutil
import pytest

from harness import (ANY, F_SETPIPE_SZ, feed_fifo, interrupt, interrupted,
                     lines_of, many_lines, numbered_lines, one_page_pipe,
                     outside_signal, past_the_bound, random_moments, read_all,
                     reports, shimmed, sizes, start_of, start_as_asked,
                     until_stopped, waits, write)

SIGNALS = ["INT", "TERM", "HUP"]


@functools.lru_cache(maxsize=None)
def _numbered():
    return numbered_lines()


@pytest.fixture
def lines():
    """The file `lines`, `@(#)line N` for N up to 300000, far more reports
    than a pipe or the output buffer holds; returns its report lines."""
    text, want = _numbered()
    write("lines", text)
    return want


def gathered(want):
    """The whole report lines that fill the output buffer (kSinkSize)."""
    return want[:want.rindex(b"\n", 0, sizes.kSinkSize) + 1]


@pytest.mark.posix
def test_lines_out_when_file_done(program):
    # The scan of /dev/zero never ends; a's line must be out before the run
    # is stopped, which it is by the signal.
    write("a", b"@(#)a\n")
    interrupted(program, "TERM", "file", "none", b"\ta\n", b"", "a", "/dev/zero",
                under_way=b"\ta\n")


@pytest.mark.deadline(30)
@pytest.mark.posix
@pytest.mark.parametrize("signame", SIGNALS + ["INT-ignored"])
def test_interrupt_keeps_lines_found(program, signame):
    # The 2000 lines of many_lines, then a 64 GiB hole that is being read
    # when the signal comes: the lines found are out, and nothing else. A
    # SIGINT ignored from the start (nohup) goes on being ignored.
    with past_the_bound(), open("big", "wb") as big:
        big.write(many_lines())
        big.truncate(64 << 30)
    want = reports(many_lines())
    result = interrupted(program, signame, "file", "none", lines_of(want), b"",
                         "big")
    assert result.out == want, "%s: %d of 2000 lines written" % (
        signame, result.out.count(b"\n"))


# Where the run waits: the output, the FIFO's feed, the output wanted
# ("lines": the whole lines of `lines` at the start; "start": its start),
# the arguments.
WAITS = {
    # Far more than it holds pending. A pipe takes each write of up to
    # PIPE_BUF bytes whole; a socket may take part of one when the signal
    # comes, and the rest of that line waits for a reader that never comes.
    "on a pipe that takes no more": ("stalled-pipe", "none", "lines", ["lines"]),
    "on a socket that takes no more": ("stalled-socket", "none", "start",
                                       ["lines"]),
    "on a FIFO that gave a line and a half": ("file", "whole-and-half",
                                              b"\twhole\n", ["FEED"]),
    "on the open of a FIFO without a writer": ("file", "no-writer", b"\ta\n",
                                               ["a", "FEED", "a"]),
}


@pytest.mark.deadline(60)
@pytest.mark.posix
@pytest.mark.parametrize("wait", list(WAITS))
@pytest.mark.parametrize("signame", SIGNALS)
def test_interrupt_while_waiting(program, lines, signame, wait):
    # Each run ends by the signal, with the whole lines found and no false
    # diagnostic.
    write("a", b"@(#)a\n")
    output, feed, want, args = WAITS[wait]
    want = {"lines": lines_of(lines), "start": start_of(lines)}.get(want, want)
    interrupted(program, signame, output, feed, want, b"", *args)


# A limit on the user's queue of pending signals that a run starts under,
# where another process of the user holds all it allows.
QUEUE_LIMIT = 8


def queued(pid):
    """How many signals the user of process pid has queued, as its
    /proc/PID/status shows (SigQ: queued/limit)."""
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^SigQ:\s*(\d+)/", f.read(), re.M).group(1))


@contextlib.contextmanager
def queue_filled():
    """Another process of the user, blocking a real-time signal, holds
    QUEUE_LIMIT signals queued. The queue is the user's, so other
    processes' signals come and go in it: the filler keeps it topped up,
    and the run starts once it is full."""
    filler = subprocess.Popen([sys.executable, "-c", """
import os, resource, signal, time
resource.setrlimit(resource.RLIMIT_SIGPENDING, (%d, %d))
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGRTMIN})
print("blocked", flush=True)
while True:
    os.kill(os.getpid(), signal.SIGRTMIN)
    time.sleep(0.001)
""" % (QUEUE_LIMIT, QUEUE_LIMIT)], stdout=subprocess.PIPE)
    try:
        assert filler.stdout.readline() == b"blocked\n"
        while queued(filler.pid) < QUEUE_LIMIT:
            time.sleep(0.001)
        yield
    finally:
        filler.kill()
        filler.wait()


# Whether a start (start_as_asked) leaves the run neither a timer nor a
# thread: exit status 0 where timer_create and a thread both fail.
NEITHER_TIMER_NOR_THREAD = """
import ctypes, threading
timer = ctypes.c_void_p()
if ctypes.CDLL(None, use_errno=True).timer_create(1, None,
                                                  ctypes.byref(timer)) == 0:
    raise SystemExit("a timer was made")
try:
    threading.Thread(target=int).start()
except RuntimeError:
    raise SystemExit(0)
raise SystemExit("a thread was made")
"""


def open_to_others(folder):
    """Lets another user into `folder` and the folders above it that this
    process made for its cases (pytest's, mode 0700)."""
    while not os.stat(folder).st_mode & 0o001:
        os.chmod(folder, os.stat(folder).st_mode | 0o055)
        folder = os.path.dirname(folder)


# Where the system has no timer to give, since the user's queue of pending
# signals has no entry left: none allowed (RLIMIT_SIGPENDING 0), or all it
# allows held by another process; and, for a user who is not root, with no
# thread to be had either, since the user's processes are used up
# (RLIMIT_NPROC 1: the run itself).
NO_TIMER = ["none allowed", "filled by another process",
            "none allowed, and no thread either"]


@contextlib.contextmanager
def no_timer(how):
    """The start (start_as_asked's limits= and uid=) that leaves a run
    no timer, as `how` says (NO_TIMER). With no thread either, a case run
    as root starts the run as a user of its own, who has no process
    yet, and lets that user into its folder."""
    if how == "filled by another process":
        with queue_filled():
            yield {"limits": {resource.RLIMIT_SIGPENDING: QUEUE_LIMIT}}
        return
    start = {"limits": {resource.RLIMIT_SIGPENDING: 0}}
    if how == "none allowed, and no thread either":
        start["limits"][resource.RLIMIT_NPROC] = 1
        if os.geteuid() == 0:
            start["uid"] = 61000 + os.getpid() % 4000
            open_to_others(os.getcwd())
        check = subprocess.run([sys.executable, "-c", NEITHER_TIMER_NOR_THREAD],
                               stderr=subprocess.PIPE,
                               preexec_fn=start_as_asked(**start))
        why = check.stderr.decode(errors="replace")[-300:]
        if check.returncode != 0 and os.geteuid() != 0:
            pytest.skip("RLIMIT_NPROC does not hold for this user, who is "
                        "not root to start the run as another: %s" % why)
        assert check.returncode == 0, "the start leaves a timer or a " \
            "thread: %s" % why
    yield start


@pytest.mark.deadline(20)
@pytest.mark.posix
@pytest.mark.native
@pytest.mark.parametrize("how", NO_TIMER)
def test_interrupt_cuts_a_read_short_with_no_timer(program, how):
    # No timer, perhaps no thread either: the interrupt itself cuts the
    # FIFO's read short as it waits, and the run ends by it, its whole
    # line out.
    with no_timer(how) as start:
        interrupted(program, "TERM", "file", "whole-and-half", b"\twhole\n",
                    b"", "FEED", **start)


@pytest.mark.deadline(20)
@pytest.mark.posix
@pytest.mark.native
@pytest.mark.shim
@pytest.mark.parametrize("how", NO_TIMER)
@pytest.mark.parametrize("wait", [
    "a pipe that takes no more", "a non-blocking pipe that takes no more",
    "a read the signal came just before",
    "an open the signal came just before",
    "a wait in ppoll the signal came just before"])
@pytest.mark.parametrize("signame", SIGNALS)
def test_interrupt_with_no_timer_to_be_had(program, lines, signame, wait,
                                           how):
    # The system gives the run no timer, and perhaps no thread. A stalled
    # output's wait still ends with the grace time, and a wait the signal
    # came just before at once: the shim ends a run that waits with no
    # timeout once the signal has been handled (status 98), and keeps the
    # grace time from ending those, so a run that waited for it would hang.
    number = getattr(signal, "SIG" + signame)
    with no_timer(how) as start:
        if wait.endswith("takes no more"):
            output = "stalled-nb-pipe" if "non-blocking" in wait \
                else "stalled-pipe"
            interrupted(program, signame, output, "none", lines_of(lines), b"",
                        "lines", **start)
            return
        if wait.startswith("an open"):
            write("a", b"@(#)a\n")
            os.mkfifo("lonely")
            result = shimmed(program, "open:2:%d" % number, "never", b"",
                             "a", "lonely", "a", **start)
            want = b"\ta\n"
        else:
            # A FIFO, which another user may open by its path, where the
            # run's standard input, this process's pipe, it may not.
            os.mkfifo("held")
            holder = os.open("held", os.O_RDWR)
            os.write(holder, b"@(#)whole\n@(#)half")
            moment = "wait" if wait.startswith("a read") else "ppoll"
            try:
                result = shimmed(program, "%s:1:%d" % (moment, number),
                                 "never", b"", "held", **start)
            finally:
                os.close(holder)
            want = b"\twhole\n"
        assert (result.status, result.out) == (-number, want)


@pytest.mark.deadline(20)
@pytest.mark.posix
@pytest.mark.native
@pytest.mark.shim
@pytest.mark.parametrize("how", ["as it comes"] + NO_TIMER)
@pytest.mark.parametrize("signame", SIGNALS)
def test_interrupt_as_the_end_blocks_them(program, signame, how):
    # The run's work is done, and its end has blocked the interrupts to
    # look once more: the signal that comes then (the shim raises it just
    # after that block) ends the run by itself as they are unblocked.
    number = getattr(signal, "SIG" + signame)
    write("a", b"@(#)a\n")
    with contextlib.ExitStack() as stack:
        start = {} if how == "as it comes" else \
            stack.enter_context(no_timer(how))
        result = shimmed(program, "blocked:1:%d" % number, "never", b"", "a",
                         **start)
    assert (result.status, result.out) == (-number, b"\ta\n"), \
        "%s: status %s, not %d" % (how, result.status, -number)


def wakeups(pid):
    """How often process pid has been woken from a wait: its voluntary
    context switches."""
    return psutil.Process(pid).num_ctx_switches().voluntary


@pytest.mark.deadline(20)
@pytest.mark.posix
@pytest.mark.native
@pytest.mark.parametrize("how", ["as it comes"] + NO_TIMER)
@pytest.mark.parametrize("wait", ["a read", "a write"])
def test_no_interrupt_no_wakeup(program, lines, wait, how):
    # A run that no interrupt reaches is woken by nothing of its own while
    # it waits, on a FIFO that has given a line or on a pipe that nobody
    # reads: no tick, no timeout. A wake-up every 10 ms would show about 30
    # times in the 0.3 s watched. The wait then ends, and so does the run,
    # with status 0.
    with contextlib.ExitStack() as stack:
        start = {} if how == "as it comes" else \
            stack.enter_context(no_timer(how))
        if wait == "a read":
            os.mkfifo("feed")
            holder = os.open("feed", os.O_RDWR)
            os.write(holder, b"@(#)a\n")
            reader, argv, out = None, program.argv("feed"), open("out", "wb")
        else:
            reader, out = os.pipe()
            argv = program.argv("lines")
        # A sanitizer build's leak check at exit needs a thread of its own.
        env = program.env(**{"ASAN_OPTIONS": "detect_leaks=0"}
                          if "no thread" in how else {})
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.DEVNULL, env=env,
                                preexec_fn=start_as_asked(**start))
        if reader is not None:
            os.close(out)
        else:
            out.close()
        while not waits(proc.pid) and proc.poll() is None:
            time.sleep(0.005)
        before = wakeups(proc.pid)
        time.sleep(0.3)
        woken = wakeups(proc.pid) - before
        if reader is not None:
            os.close(reader)  # the reader goes away: the run ends
        else:
            os.close(holder)  # the writer goes away: the input ends
        status = proc.wait()
    assert (woken, status) == (0, 0), \
        "%s, %s: woken %d times while it waited, status %s" % (
            wait, how, woken, status)


@pytest.mark.deadline(30)
@pytest.mark.parametrize("output", ["file", "pipe"])
def test_interrupt_ends_a_long_text_at_a_line_end(program, output):
    # A text that goes out in pieces, into a file and into a pipe (pieces of
    # kPipeSpanWrite): the piece out when the interrupt comes gets its line
    # end.
    out = interrupted(program, "INT", output, "endless-text", ANY, b"",
                      "FEED").out
    assert re.fullmatch(rb"\tx+\r?\n", out) and \
        len(out) > sizes.kSinkSize, \
        "%s: %d bytes, ending %r" % (output, len(out), out[-3:])


@pytest.mark.deadline(30)
@pytest.mark.posix
@pytest.mark.parametrize("text", ["whole lines", "a long text"])
def test_interrupt_with_output_read_after_it(program, lines, text):
    # A non-blocking pipe of a page that nobody reads until the signal, and
    # then as it comes: the writes it refuses are tried again, so every whole
    # line gathered goes out (those that filled the output buffer); a line
    # whose start went out gets its line end at once, and nothing more of
    # its text (the start may be the tab alone, where the pipe took the tab
    # and then no piece of the text).
    if text == "whole lines":
        out = interrupted(program, "TERM", "paused-pipe", "none",
                          lines_of(lines), b"", "lines").out
        assert out == gathered(lines), "lines: %d bytes of the %d gathered" % (
            len(out), len(gathered(lines)))
    else:
        result = interrupted(program, "TERM", "paused-pipe", "endless-text",
                             ANY, b"", "FEED")
        out, held = result.out, result.held_at_signal
        assert re.fullmatch(rb"\tx*\r?\n", out) and len(out) == held + 1, \
            "a long text: %d bytes, %d of them out before the signal" % (
                len(out), held)


@pytest.mark.deadline(30)
@pytest.mark.posix
@pytest.mark.cpu
@pytest.mark.parametrize("wait", ["a read", "a write"])
def test_interrupt_on_every_processor(program, lines, wait):
    # The interrupt cuts short a read that waits, and the grace time the wait
    # of a write into a pipe nobody reads: the same on every processor and
    # under its emulator.
    if wait == "a read":
        interrupted(program, "TERM", "file", "whole-and-half", b"\twhole\n", b"",
                    "FEED")
    else:
        interrupted(program, "INT", "stalled-pipe", "none", lines_of(lines), b"",
                    "lines")


@pytest.mark.deadline(30)
@pytest.mark.posix
@pytest.mark.shim
@pytest.mark.parametrize("signame, wait, start", [
    (name, wait, {}) for name in SIGNALS
    for wait in ["a read", "an open", "a wait in ppoll"]
] + [("TERM", "a read", {"blocked": ["ALL"]})], ids=[
    "%s at %s" % (name, wait) for name in SIGNALS
    for wait in ["a read", "an open", "a wait in ppoll"]
] + ["TERM at a read, every other signal blocked"])
def test_interrupt_just_before_a_wait(program, signame, wait, start):
    # The signal lands after the run's last look for an interrupt and before
    # the call that waits: a read of a pipe that has given a line and a
    # half, the open of a FIFO with no writer, or just before the wait in
    # ppoll itself. The run ends by the signal at once, with the whole lines
    # found: the shim ends a run that then waits with no timeout (status
    # 98), and keeps the grace time from ending, so a run that waited for it
    # would hang. With every other signal blocked at start, the same.
    number = getattr(signal, "SIG" + signame)
    if wait != "an open":
        moment = "wait" if wait == "a read" else "ppoll"
        result = shimmed(program, "%s:1:%d" % (moment, number), "never",
                         b"@(#)whole\n@(#)half", "/dev/stdin", **start)
        want = b"\twhole\n"
    else:
        write("a", b"@(#)a\n")
        os.mkfifo("lonely")
        result = shimmed(program, "open:2:%d" % number, "never", b"",
                         "a", "lonely", "a", **start)
        want = b"\ta\n"
    assert (result.status, result.out) == (-number, want)


@pytest.mark.deadline(120)
@pytest.mark.posix
@pytest.mark.shim
@pytest.mark.parametrize("kind", ["fifo", "tty"])
def test_interrupt_at_random_moments(program, kind):
    # 500 runs reading a FIFO that waits, or a terminal, each sent an
    # interrupt at a random moment: each ends by its signal, none through
    # the grace time, which the shim keeps from firing.
    wrong = random_moments(program, 500, kind,
                           env=program.shimmed_env(grace="never"))
    assert not wrong, "%s: %s" % (
        kind, collections.Counter(wrong).most_common(5))


@pytest.mark.posix
@pytest.mark.shim
@pytest.mark.parametrize("plan", ["open:3:15", "write:2:15"], ids=[
    "at the open of the second missing path",
    "at the write of the first diagnostic"])
def test_interrupt_after_the_reader_has_gone(program, plan):
    # Once the reader of the reports has gone, later paths are only tried;
    # an interrupt there ends the run too, before the next path is tried
    # (the shim ends a run that opens one more with status 97): the signal
    # at the open of the second missing path, or at the write of the first
    # one's diagnostic (the first write is the reports' line, refused).
    write("a", b"@(#)a\n")
    r, w = os.pipe()
    os.close(r)
    try:
        result = program.run("a", *["missing%d" % i for i in range(1, 51)],
                             stdout=w, env=program.shimmed_env(raise_at=plan))
    finally:
        os.close(w)
    assert (result.status, result.err) == (-signal.SIGTERM,
                                           b"could not open missing1\n")


@pytest.mark.posix
@pytest.mark.shim
def test_interrupt_as_the_last_file_closes(program):
    # The signal comes as the last file is closed, after the road's last
    # look for an interrupt: the run still ends by it, its lines out.
    write("a", b"@(#)a\n")
    result = shimmed(program, "close:1:15", "never", b"", "a")
    assert (result.status, result.out) == (-signal.SIGTERM, b"\ta\n")


@pytest.mark.posix
@pytest.mark.shim
def test_grace_time_lasts_two_seconds(program, lines):
    # An output that takes nothing after the signal keeps the run in its
    # grace time for two seconds: the shim's SIGKILL, 1.5 s after the
    # interrupt's handler runs, by the system's own clock, ends it first.
    result = interrupt(program, "TERM", "stalled-pipe", "none", "lines",
                       env=program.shimmed_env(grace="kill:1500"))
    assert result.status == -signal.SIGKILL, \
        "status %s, not -9: the grace time ended before 1.5 s" % result.status


@pytest.mark.deadline(30)
@pytest.mark.posix
@pytest.mark.parametrize("signals", ["INT+TERM", "TERM+HUP", "HUP+INT"])
def test_second_interrupt_changes_nothing(program, lines, signals):
    # A second signal in the grace time neither restarts it nor replaces the
    # first: the run ends by the first, once the grace time is over.
    interrupted(program, signals, "stalled-pipe", "none", lines_of(lines), b"",
                "lines")


@pytest.mark.posix
def test_interrupt_blocked_and_pending_at_start(program):
    # A supervisor may start the run with SIGTERM blocked, and already
    # pending: the run never sees it, and leaves the mask as it found it,
    # so that it ends with status 0 and its lines.
    write("a", b"@(#)a\n")
    result = program.run("a", preexec_fn=start_as_asked(pending=["TERM"]))
    assert (result.status, result.out) == (0, b"\ta\n")


# A line of 6000 bytes, tab and line end included: longer than PIPE_BUF, so
# it goes into a pipe alone, and a pipe of one page takes 4096 of it.
LONG_LINE = b"\t" + b"x" * 5998 + b"\n"


def into_a_page(program, which, stop, *args):
    """Runs the program with one stream (which: "out" or "err") a
    non-blocking pipe of a page, nobody reading it, and the other a file,
    the shim stopping the run at `stop`. Returns the process, the pipe's
    read end, and the other stream's file."""
    r, w = one_page_pipe()
    other = open("other", "w+b")
    streams = {"stdout": w, "stderr": other} if which == "out" else \
        {"stdout": other, "stderr": w}
    proc = subprocess.Popen(
        program.argv(*args), stdin=subprocess.DEVNULL,
        env=program.env(**program.shimmed_env(stop=stop, grace="now")),
        **streams)
    os.close(w)
    return proc, r, other


@pytest.mark.posix
@pytest.mark.shim
@pytest.mark.parametrize("which", ["report", "diagnostic"])
def test_grace_time_end_ends_a_line_cut_by_a_full_pipe(program, which):
    # A pipe of a page took the start of a line (a 6000-byte report line, or
    # the diagnostic for a 100,000-byte path) and nothing more; SIGTERM, and
    # the grace time is over at once. The shim stops the run at its last
    # look at the outputs, and the pipe is drained then: the line, cut
    # where the pipe cut it, still gets its line end.
    if which == "report":
        write("long", b"@(#)" + LONG_LINE[1:])
        proc, r, other = into_a_page(program, "out", "look:1", "long")
    else:
        proc, r, other = into_a_page(program, "err", "look:1", "p" * 100000)
    while not waits(proc.pid) and proc.poll() is None:
        time.sleep(0.005)
    proc.send_signal(signal.SIGTERM)
    if until_stopped(proc):
        got = os.read(r, 4096)
        proc.send_signal(signal.SIGCONT)
    else:
        got = b""
    status = proc.wait()
    got += read_all(r)
    os.close(r)
    other.close()
    assert status == -signal.SIGTERM
    assert len(got) == 4097 and got.endswith(b"\n"), \
        "%s: %d bytes, ending %r" % (which, len(got), got[-3:])


@pytest.mark.posix
@pytest.mark.shim
def test_interrupt_finishes_a_line_cut_by_a_full_pipe_whole(program):
    # The pipe took 4096 bytes of a 6000-byte line; the run waits in poll to
    # write the rest, and the shim stops it there. The pipe is drained,
    # SIGTERM sent, and the run let go on: the last writes finish the line
    # before any line end is given, so the output is the one whole line.
    write("long", b"@(#)" + LONG_LINE[1:])
    proc, r, other = into_a_page(program, "out", "poll:1", "long")
    assert until_stopped(proc), "the run ended before its wait in poll"
    got = os.read(r, 4096)
    proc.send_signal(signal.SIGTERM)
    proc.send_signal(signal.SIGCONT)
    status = proc.wait()
    got += read_all(r)
    os.close(r)
    other.close()
    assert (status, got) == (-signal.SIGTERM, LONG_LINE), \
        "%d bytes in %d lines" % (len(got), got.count(b"\n"))


@pytest.mark.posix
@pytest.mark.native
@pytest.mark.shim
def test_grace_time_writes_only_what_a_ready_pipe_takes(program):
    # A pipe of a page, blocking, took 4096 bytes of a 6000-byte line when
    # SIGTERM came; then it is read only up to that line's end. The grace
    # time's write of the next 6000-byte line, were it made whole, would
    # take a page and wait for the rest, with nothing left to cut it short:
    # the shim's SIGKILL, 5 s after the interrupt, ends such a run. Each
    # write of the grace time holds at most PIPE_BUF, which a pipe that
    # poll finds ready takes, so the run ends by the signal.
    write("long", (b"@(#)" + LONG_LINE[1:]) * 4)
    r, w = os.pipe()
    fcntl.fcntl(w, F_SETPIPE_SZ, 4096)
    proc = subprocess.Popen(
        program.argv("long"), stdin=subprocess.DEVNULL, stdout=w,
        stderr=subprocess.DEVNULL,
        env=program.env(**program.shimmed_env(grace="kill:5000")))
    os.close(w)
    while not waits(proc.pid) and proc.poll() is None:
        time.sleep(0.005)
    proc.send_signal(signal.SIGTERM)
    got = b""
    while len(got) < len(LONG_LINE):
        chunk = os.read(r, len(LONG_LINE) - len(got))
        if not chunk:
            break
        got += chunk
    status = proc.wait()
    os.close(r)
    assert (status, got) == (-signal.SIGTERM, LONG_LINE), \
        "status %s, not -15, after %d bytes" % (status, len(got))


@pytest.mark.posix
@pytest.mark.native
@pytest.mark.shim
def test_grace_time_writes_only_what_a_ready_socket_takes(program, lines):
    # A socket with the smallest send buffer, nobody reading it, then, once
    # SIGTERM has been sent, emptied once: a grace time's write of the
    # whole lines gathered, up to 64 KiB, would take what the buffer holds
    # and wait for the rest, with nothing left to cut it short: the shim's
    # SIGKILL, 5 s after the interrupt, ends such a run. Into a socket a
    # write never waits, so the run ends by the signal, its output the
    # start of the lines (a socket may take part of a line, where a pipe
    # takes none).
    ours, theirs = socket.socketpair()
    theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
    proc = subprocess.Popen(
        program.argv("lines"), stdin=subprocess.DEVNULL, stdout=theirs,
        stderr=subprocess.DEVNULL,
        env=program.env(**program.shimmed_env(grace="kill:5000")))
    theirs.close()
    while not waits(proc.pid) and proc.poll() is None:
        time.sleep(0.005)
    proc.send_signal(signal.SIGTERM)
    ours.setblocking(False)
    got = b""
    with contextlib.suppress(BlockingIOError):
        while chunk := ours.recv(1 << 20):
            got += chunk
    status = proc.wait()
    ours.setblocking(True)
    got += b"".join(iter(lambda: ours.recv(1 << 20), b""))
    ours.close()
    assert status == -signal.SIGTERM, "status %s, not -15" % status
    assert lines.startswith(got), "%d bytes, ending %r" % (len(got), got[-20:])


@pytest.mark.posix
@pytest.mark.shim
@pytest.mark.parametrize("grace", ["now", "after-line-end"])
def test_grace_time_ends_a_started_line(program, grace):
    # The grace time is over at once after the signal, which comes when a
    # long text is out in part and the input has nothing more yet: the
    # output still ends at a line end. Or it is over just as that line end
    # has gone out: the line end is the only one.
    result = shimmed(program, "wait:1:15", grace, b"@(#)" + b"x" * 200000,
                     "/dev/stdin")
    out = result.out
    assert result.status == -signal.SIGTERM, "%s: status %s" % (
        grace, result.status)
    assert re.fullmatch(rb"\tx{65535,}\n", out), "%s: %d bytes, ending %r" % (
        grace, len(out), out[-3:])


# How SIGALRM comes, and how the run started with it, if not as found.
ALARMS = [
    ("sent as a FIFO's read waits", None),
    ("sent as a FIFO's read waits", "ignored"),
    ("sent as a FIFO's read waits", "blocked"),
    ("sent as a FIFO's open waits", "ignored"),
    ("sent as a FIFO's open waits", "blocked"),
    ("sent as a diagnostic's write waits", "ignored"),
    ("sent as a diagnostic's write waits", "blocked"),
    ("left running by the parent", None),
    ("sent in the grace time", None),
    ("due after the grace time", None),
    ("due within the grace time", None),
    ("due within the grace time", "ignored"),
    ("due within the grace time", "blocked"),
]


@pytest.mark.deadline(60)
@pytest.mark.posix
@pytest.mark.parametrize("how, at_start", ALARMS, ids=[
    "ALRM %s%s" % (how, ", %s at start" % at_start if at_start else "")
    for how, at_start in ALARMS])
def test_alarm_from_outside(program, lines, how, at_start):
    # SIGALRM is left as the tool found it. Sent, or from an alarm left
    # running by the parent before exec, it ends the run as it ends any
    # program, in the grace time too; ignored or blocked at start, it
    # changes nothing, whatever the run waits on, and the run goes on to its
    # interrupt or its end.
    start = {at_start: ["ALRM"]} if at_start else {}
    if how == "sent as a FIFO's read waits":
        interrupted(program, "ALRM-" + at_start if at_start else "ALRM", "file",
                    "whole-and-half", b"\twhole\n", b"", "FEED")
    elif how == "sent as a FIFO's open waits":
        result = outside_signal(program, "ALRM", at_start, "fifo", "FEED")
        assert tuple(result) == (program.text(b"\tx\n"), b"", 0)
    elif how == "sent as a diagnostic's write waits":
        result = outside_signal(program, "ALRM", at_start, "stderr", "missing")
        assert tuple(result) == (b"", program.text(b"could not open missing\n"), 0)
    elif how == "left running by the parent":
        write("a", b"@(#)a\n")
        os.mkfifo("lonely")
        result = program.run("a", "lonely", preexec_fn=start_as_asked(alarm=0.2))
        assert result.status == -signal.SIGALRM, \
            "an alarm left running: status %s, not -14" % result.status
    elif how == "sent in the grace time":
        interrupted(program, "TERM+ALRM", "stalled-pipe", "none",
                    lines_of(lines), b"", "lines", ends_by="ALRM")
    elif how == "due after the grace time":
        interrupted(program, "TERM", "stalled-pipe", "none", lines_of(lines),
                    b"", "lines", alarm=60)
    else:
        # Ignored or blocked, the alarm changes nothing: the grace time
        # still ends the run.
        interrupted(program, "TERM", "stalled-pipe", "none", lines_of(lines),
                    b"", "lines", alarm=1,
                    ends_by=None if at_start else "ALRM", **start)


@pytest.mark.deadline(60)
@pytest.mark.posix
@pytest.mark.parametrize("diagnostic", ["a long one", "a short one"])
def test_interrupt_ends_a_diagnostic_at_a_line_end(program, diagnostic):
    # With 2>&1 into a pipe read only after the signal: a diagnostic cut
    # off in the middle gets its line end, as a report line does; one whose
    # write waits when the signal comes goes out whole, as the whole lines
    # found do.
    if diagnostic == "a long one":
        path = "p" * 100000
        out = interrupted(program, "TERM", "paused-pipe", "none", ANY, b"", path,
                          err_to_out=True).out
        line = b"could not open " + path.encode()
        assert out.endswith(b"\n") and line.startswith(out[:-1]) \
            and len(out) > 16, "a long diagnostic: %d bytes, ending %r" % (
                len(out), out[-3:])
    else:
        # 64 report lines of 64 bytes fill the pipe's 4096 bytes.
        page = b"".join(b"@(#)%s\n" % (str(i).encode() * 62)[:62]
                        for i in range(64))
        write("page", page)
        want = reports(page) + b"could not open missing\n"
        out = interrupted(program, "TERM", "paused-pipe", "none", ANY, b"",
                          "page", "missing", err_to_out=True).out
        assert out == want, "a short diagnostic: ending %r" % out[-60:]


def ready_as_the_signal_came(program):
    """A run sent SIGTERM by the shim as its wait in poll on a full
    non-blocking pipe of a page ends, the pipe then ready: its status and
    how many bytes went out after the signal."""
    write("varied", b"@(#)" + bytes(97 + i % 26 for i in range(200000)))
    r, w = os.pipe()
    fcntl.fcntl(w, F_SETPIPE_SZ, 4096)
    os.write(w, b"-" * 4096)
    os.set_blocking(w, False)
    with open("err", "wb") as err:
        proc = subprocess.Popen(
            program.argv("varied"), stdin=subprocess.DEVNULL, stdout=w,
            stderr=err,
            env=program.env(**program.shimmed_env(raise_at="polled:1:15")))
    os.close(w)
    while proc.poll() is None and \
            "poll" not in open("/proc/%d/wchan" % proc.pid).read():
        time.sleep(0.01)
    os.read(r, 4096)
    status = proc.wait()
    rest = read_all(r)
    os.close(r)
    return status, len(rest)


@pytest.mark.deadline(60)
@pytest.mark.posix
@pytest.mark.shim
@pytest.mark.parametrize("row", [
    "a second interrupt as the first one's handler starts",
    "the interrupt inside an ignored ALRM's handler, as a write waits in poll",
    "the kernel's ALRM inside the interrupt's handler",
    "a full non-blocking output waited for in poll",
    "the signal as a wait in poll ends, the output ready",
    "the signal as the process exits",
])
def test_interrupt_handlers_only_take_note(program, lines, row):
    # Signals placed where a handler that did more than take note went
    # wrong. Each run ends by its interrupt, its lines out.
    if row == "a second interrupt as the first one's handler starts":
        # (SIGHUP): the grace time still starts, and the run ends by the
        # first.
        interrupted(program, "TERM", "stalled-pipe", "none", lines_of(lines),
                    b"", "lines", raise_at="handler:1:1")
    elif row.startswith("the interrupt inside an ignored ALRM's handler"):
        interrupted(program, "ALRM-ignored", "stalled-nb-pipe", "none",
                    lines_of(lines), b"", "lines", raise_at="handler:1:15",
                    ignored=["ALRM"])
    elif row == "the kernel's ALRM inside the interrupt's handler":
        # The parent's alarm, ignored at start: the lines gathered still go
        # out.
        out = interrupted(program, "TERM", "paused-pipe", "none",
                          lines_of(lines), b"", "lines", raise_at="handler:1:alarm",
                          ignored=["ALRM"]).out
        assert out == gathered(lines), "a kernel alarm: %d bytes of the %d " \
            "gathered" % (len(out), len(gathered(lines)))
    elif row == "a full non-blocking output waited for in poll":
        # The shim ends a run that writes again at once with status 96.
        interrupted(program, "TERM", "stalled-nb-pipe", "none", lines_of(lines),
                    b"", "lines")
    elif row == "the signal as a wait in poll ends, the output ready":
        # Not a byte goes out after it, where no line had started.
        assert ready_as_the_signal_came(program) == (-signal.SIGTERM, 0), \
            "ready as the signal came: status and bytes after it"
    else:
        # After the last look: it ends the process by itself.
        write("a", b"@(#)a\n")
        result = shimmed(program, "exit:1:15", "never", b"", "a")
        assert (result.status, result.out) == (-signal.SIGTERM, b"\ta\n"), \
            "at the exit: status %s, not -15 (SIGTERM)" % result.status
