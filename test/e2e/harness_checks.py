"""The harness's own checks, each handed a known-bad case that it must fail
and a good one that it must pass: a run's status, its whole lines and line
ends, what its standard error holds, the deadline's clock, the bounds on
what a run may write. Fake programs stand in for the tool. Not a run of the end-to-end cases (no file here is
named test_*): run as

  pytest-3 test/e2e/harness_checks.py
"""
import os
import re
import shutil
import subprocess
import sys
import time

import pytest

import deadlines
import harness
from harness import lines_of, start_of

# A program that writes the bytes its first two arguments give (in hex) to
# standard output and standard error, then waits for an interrupt and ends
# as its third says: by that signal ("signal") or with that status.
FAKE = r"""
import os, signal, sys
interrupts = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}
signal.pthread_sigmask(signal.SIG_BLOCK, interrupts)
os.write(1, bytes.fromhex(sys.argv[1]))
os.write(2, bytes.fromhex(sys.argv[2]))
number = signal.sigwait(interrupts)
if sys.argv[3] == "signal":
    signal.signal(number, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, interrupts)
    os.kill(os.getpid(), number)
os._exit(int(sys.argv[3]))
"""


def fake(windows):
    """The fake program, as a POSIX or a Windows one (CR LF line ends)."""
    harness.write("fake", "#!%s\n%s" % (sys.executable, FAKE))
    os.chmod("fake", 0o755)
    return harness.Program(path=os.path.abspath("fake"), launcher=[],
                           eol="crlf" if windows else "lf", windows=windows)


# What the run is held to, what the fake does, and what the check must say
# (None: it passes).
INTERRUPTED = {
    "a Windows run that ends with 0": (
        True, b"\ta\n", b"", b"\ta\r\n", b"", "0", "ended with 0, not 58"),
    "a Windows run that ends by Ctrl-C": (
        True, b"\ta\n", b"", b"\ta\r\n", b"", "58", None),
    "a POSIX run that ends with 0": (
        False, b"\ta\n", b"", b"\ta\n", b"", "0", "ended with 0, not -2"),
    "a POSIX run that ends by its signal": (
        False, b"\ta\n", b"", b"\ta\n", b"", "signal", None),
    "a line cut in its text": (
        False, lines_of(b"\ta\n\tbb\n"), b"", b"\ta\n\tb", b"", "signal",
        "not the whole lines at the start"),
    "a line cut between CR and LF": (
        True, lines_of(b"\ta\n\tbb\n"), b"", b"\ta\r\n\tbb\r", b"", "58",
        "not the whole lines at the start"),
    "a Windows line ended by LF alone": (
        True, lines_of(b"\ta\n\tbb\n"), b"", b"\ta\n", b"", "58",
        "not the whole lines at the start"),
    "whole Windows lines": (
        True, lines_of(b"\ta\n\tbb\n"), b"", b"\ta\r\n", b"", "58", None),
    "a start that is not the lines'": (
        False, start_of(b"\ta\n\tbb\n"), b"", b"\ta\n\tc", b"", "signal",
        "not the start"),
    "other lines": (
        False, b"\ta\n", b"", b"\tb\n", b"", "signal", "stdout"),
    "a diagnostic where none may be": (
        False, b"\ta\n", b"", b"\ta\n", b"could not open x\n", "signal",
        "stderr"),
    "a Windows diagnostic ended by LF alone": (
        True, b"\ta\n", b"could not open x\n", b"\ta\r\n",
        b"could not open x\n", "58", "stderr"),
    "a Windows diagnostic ended by CR LF": (
        True, b"\ta\n", b"could not open x\n", b"\ta\r\n",
        b"could not open x\r\n", "58", None),
}


@pytest.mark.parametrize("row", list(INTERRUPTED))
def test_interrupted_fails_a_bad_run(row):
    windows, want_out, want_err, out, err, end, told = INTERRUPTED[row]
    program = fake(windows)
    args = ("INT", "file", "none", want_out, want_err, out.hex(), err.hex(),
            end)
    if told is None:
        harness.interrupted(program, *args)
    else:
        with pytest.raises(AssertionError, match=told):
            harness.interrupted(program, *args)


SPIN = "import os; os.sched_setaffinity(0, %r)\nwhile True: pass\n"


def spinner(cpus, more=0):
    """A process that spins on the processors cpus, having started `more`
    others that spin there too."""
    start = "import subprocess, sys\n" + "".join(
        "subprocess.Popen([sys.executable, '-c', %r])\n" % (SPIN % cpus)
        for _ in range(more))
    return subprocess.Popen([sys.executable, "-c", start + SPIN % cpus])


def ran(clock):
    """The seconds that the threads under the clock's root have run."""
    return sum(r for r, _ in clock._now().values())


def clocked(root, seconds=2.0):
    """The time given and the processor time used by process root and its
    descendants over `seconds` of wall time, on the clock's ticks."""
    clock = deadlines.GivenClock(root.pid)
    before = ran(clock)
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        time.sleep(deadlines.TICK)
        clock.tick()
    used = ran(clock) - before
    return clock.tick(), used


def some_cpus(count):
    return set(sorted(os.sched_getaffinity(0))[-count:])


# More processes spin than there are processors: they wait for each other,
# which the machine's load did not cause, so the clock runs as fast as the
# time in which some of them ran, at least their processor time over the
# processors' number. A clock that took every wait away would stand still.
@pytest.mark.parametrize("processes, cpus", [(4, 1), (8, 2)])
def test_clock_runs_on_a_spin_of_more_processes_than_processors(processes,
                                                                cpus):
    root = spinner(some_cpus(cpus), more=processes - 1)
    given, used = clocked(root)
    assert given >= 0.8 * used / cpus, \
        "%.2f s given, %.2f s of processor time on %d" % (given, used, cpus)


# One process of the case spins beside two outside it on one processor:
# it waits for them, and that wait is the load's, not the case's, so the
# clock counts about its share alone.
def test_clock_stands_still_while_outside_load_runs():
    cpu = some_cpus(1)
    load = [spinner(cpu), spinner(cpu)]
    try:
        given, used = clocked(spinner(cpu))
    finally:
        for proc in load:
            proc.kill()
            proc.wait()
    assert given <= 1.2 * used + 0.1, \
        "%.2f s given, %.2f s of processor time" % (given, used)


def test_a_run_that_writes_for_ever_into_a_pipe_fails():
    with pytest.raises(harness.PastBound, match="standard output: more than"):
        harness.capture(["yes", "@(#)again"])


def test_a_run_that_writes_for_ever_into_a_file_stops_at_the_bound():
    # The limit on a file's size that the cases' processes inherit: past
    # it, a process that does not ignore SIGXFSZ is ended by it.
    with open("out", "wb") as out:
        result = harness.capture(["yes", "@(#)again"], stdout=out)
    size = os.path.getsize("out")
    os.remove("out")
    assert (result.status, size) == (-25, harness.BOUND)


# Cases that must fail, each in a run of its own, with the harness's
# conftest.py: by their deadline, or by the bound on what a run may write.
FAILING = """
import os, subprocess, sys
import pytest

@pytest.mark.deadline(2)
def test_spin():
    # Eight processes spin on two processors.
    cpus = set(sorted(os.sched_getaffinity(0))[-2:])
    code = "import os; os.sched_setaffinity(0, %r)\\nwhile True: pass" % cpus
    for proc in [subprocess.Popen([sys.executable, "-c", code])
                 for _ in range(8)]:
        proc.wait()

def test_write():
    # Writes for ever into a file, SIGXFSZ ignored, as the tool ignores it:
    # each write past the bound fails, and it writes on.
    code = ("import os, signal\\n"
            "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\\n"
            "while True:\\n"
            "    try: os.write(1, b'x' * 65536)\\n"
            "    except OSError: pass\\n")
    with open("out", "wb") as out:
        subprocess.run([sys.executable, "-c", code], stdout=out)
"""


@pytest.mark.deadline(40)
@pytest.mark.parametrize("case, told", [
    ("test_spin", r"past its deadline of 2 s \((\d+) s given"),
    ("test_write", r"past its bound: a run wrote \d+ MiB into out()"),
], ids=["a spin of more processes than processors",
        "a run that writes for ever into a file"])
def test_a_case_that_runs_away_fails(case, told):
    harness.write("failing_cases.py", FAILING)
    # The harness's conftest.py as a plugin of another name, whose fixtures
    # hold for cases anywhere; a stop of its own.
    harness.write("harness_plugin.py", "from conftest import *  # noqa\n")
    env = {k: v for k, v in os.environ.items() if k != "IDSCAN_E2E_STOP"}
    env["PYTHONPATH"] = os.path.dirname(os.path.abspath(__file__))
    result = harness.capture(
        [sys.executable, "-m", "pytest", "-p", "harness_plugin", "-p",
         "no:cacheprovider", "-q", "--basetemp", os.path.abspath("inner"),
         "--sizes", harness.sizes.path,
         "failing_cases.py::" + case], env=env)
    shutil.rmtree("inner")
    found = re.search(told.encode(), result.out)
    assert result.status == 1 and found, result.out[-2000:].decode()
    if found.group(1):
        assert int(found.group(1)) >= 2, "ended by the last resort"
