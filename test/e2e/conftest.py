"""How the end-to-end cases run: the program and its launcher, the build's
sizes (the sizes.json beside the program), what each case's markers leave
out, each case's deadline, the bound on what its runs may write, and what a
case leaves running.

  pytest test/e2e --idscan build/ci/idscan [-k NAME] [-m cpu] [-n 2]

The markers are registered in pytest.ini; a case's deadline is
deadlines.py's, on the time the machine gave the case.
"""
import ctypes
import os
import resource
import shlex
import signal
import subprocess
import sys
import tempfile
import threading
import time

import pytest

import deadlines
import harness

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PR_SET_CHILD_SUBREAPER = 36


def pytest_addoption(parser):
    group = parser.getgroup("idscan")
    group.addoption("--idscan", default=os.path.join(ROOT, "build/ci/idscan"),
                    help="the program under test (default: build/ci/idscan)")
    group.addoption("--launcher", default="",
                    help="runs the program: qemu with its processor, wine, "
                         "valgrind (a command line)")
    group.addoption("--eol", choices=["lf", "crlf"], default=None,
                    help="the line end the program writes (default: crlf "
                         "for a Windows program, else lf)")
    group.addoption("--platform", choices=["posix", "windows"], default=None,
                    help="default: windows for a program named *.exe")
    group.addoption("--shim", default=None,
                    help="the signal shim, signal_shim.so (default: built "
                         "from test/support/signal_shim.cc on first use)")
    group.addoption("--holder", default=None,
                    help="the Windows helper that holds a file open "
                         "(holder.exe)")
    group.addoption("--crash", default=None,
                    help="the Windows helper that crashes as asked "
                         "(crash.exe)")
    group.addoption("--sizes", default=None,
                    help="the build's sizes, sizes.json (default: the one "
                         "beside the program)")
    group.addoption("--slower", type=int, default=1,
                    help="how much slower this build runs of itself (3 for "
                         "the sanitizers'): deadlines grow as much")


def pytest_configure(config):
    # Shared by the workers of a parallel run: a case that hung or crashed
    # the program leaves the rest unrun.
    if "IDSCAN_E2E_STOP" not in os.environ:
        fd, path = tempfile.mkstemp(prefix="idscan-e2e-stop-")
        os.close(fd)
        os.remove(path)
        os.environ["IDSCAN_E2E_STOP"] = path
    # Processes a case started and left are reparented here, where the
    # end of the case finds and ends them.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    # Every process a case starts inherits the bound on what it may write
    # into one file: a run that writes for ever fills it, and the case's
    # watch (watch) sees it filled. Only the soft limit, so that a case may
    # lift it to make a sparse file past it (harness.past_the_bound).
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    if soft == resource.RLIM_INFINITY or soft > harness.BOUND:
        resource.setrlimit(resource.RLIMIT_FSIZE, (harness.BOUND, hard))
    os.environ["LC_ALL"] = "C"
    # Where cases run in the main thread, this signal cuts short whatever
    # call the case waits in once its deadline has passed. (A parallel
    # run's worker may run them in another thread.)
    if threading.current_thread() is threading.main_thread():
        signal.signal(signal.SIGUSR2, _on_deadline)


def given_path(config, option):
    """An option's path, from where pytest was started."""
    path = config.getoption(option)
    return os.path.join(str(config.invocation_params.dir), path) if path else None


def pytest_sessionstart(session):
    # Before the cases are collected: some are made of the build's sizes.
    config = session.config
    path = given_path(config, "sizes") or os.path.join(
        os.path.dirname(given_path(config, "idscan")), "sizes.json")
    if not os.path.exists(path):
        pytest.exit("no sizes at %s: build the program with CMake, or give "
                    "--sizes" % path, 2)
    harness.read_sizes(path)


def windows(config):
    platform = config.getoption("platform")
    if platform:
        return platform == "windows"
    return config.getoption("idscan").endswith(".exe")


@pytest.fixture(scope="session")
def program(request, tmp_path_factory):
    """The program under test, as the options say to run it."""
    config = request.config
    on_windows = windows(config)
    prog = harness.Program(
        path=given_path(config, "idscan"),
        launcher=shlex.split(config.getoption("launcher")),
        eol=config.getoption("eol") or ("crlf" if on_windows else "lf"),
        windows=on_windows,
        holder=given_path(config, "holder"),
        crash=given_path(config, "crash"))
    if not os.path.exists(prog.path):
        pytest.exit("no program at %s: build it, or give --idscan" % prog.path, 2)
    if not prog.launcher and not on_windows and sys.platform == "linux" \
            and not harness.is_static(prog.path):
        # The signal shim goes into the native Linux program only, and
        # only where the program has a loader to preload it.
        prog.shim = shim_library(config, tmp_path_factory)
    if on_windows:
        harness.CRASHED.update(harness.CRASHED_ON_WINDOWS)
        # Let the emulator set itself up before anything is compared.
        subprocess.run(prog.argv(), env=prog.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return prog


def shim_library(config, tmp_path_factory):
    """The signal shim: the one given, or one built for this run."""
    given = given_path(config, "shim")
    if given:
        return given
    built = str(tmp_path_factory.mktemp("shim") / "signal_shim.so")
    subprocess.run(["c++", "-std=c++17", "-O2", "-shared", "-fPIC", "-o", built,
                    os.path.join(ROOT, "test/support/signal_shim.cc"), "-ldl"],
                   check=True)
    return built


@pytest.fixture(autouse=True)
def in_own_folder(tmp_path, monkeypatch):
    """Each case runs in a folder of its own."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def left_out(item, config):
    """Why this run leaves the case out, if it does."""
    marks = {m.name for m in item.iter_markers()}
    launcher = config.getoption("launcher")
    if "posix" in marks and windows(config):
        return "POSIX only"
    if "windows" in marks and not windows(config):
        return "Windows only"
    if "native" in marks and launcher:
        return "native only"
    if "shim" in marks and (launcher or windows(config)):
        return "the signal shim needs the native Linux program"
    if "shim" in marks and harness.is_static(config.getoption("idscan")):
        return "a static program has no loader to preload the signal shim " \
               "(LD_PRELOAD)"
    if "slow" in marks and "slow" not in (config.getoption("markexpr") or ""):
        return "slow by design: run with -m slow"
    return None


def pytest_collection_modifyitems(config, items):
    for item in items:
        why = left_out(item, config)
        if why:
            item.add_marker(pytest.mark.skip(reason=why))


def case_deadline(item):
    mark = item.get_closest_marker("deadline")
    own = mark.args[0] if mark else deadlines.DEFAULT
    return deadlines.deadline(own, item.config.getoption("launcher"),
                              item.config.getoption("slower"))


def kill_descendants():
    for pid in deadlines.descendants():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def end_descendants():
    """Ends every process this one started and left, and reaps those that
    were reparented here (for at most a second)."""
    for _ in range(100):
        kill_descendants()
        try:
            while os.waitpid(-1, os.WNOHANG)[0] != 0:
                pass
        except ChildProcessError:
            return
        if not deadlines.descendants():
            return
        time.sleep(0.01)


class DeadlinePassed(Exception):
    pass


class WineSaid(Exception):
    """A case failed where wine wrote an error of its own."""


# The case that runs now: why it is being stopped, once its deadline has
# passed; None where no case runs, so that a late signal stops nothing.
running = {"case": None, "why": None}


def _on_deadline(signal_number, frame):
    __tracebackhide__ = True
    if running["case"] is not None:
        raise DeadlinePassed(running["why"])


def stop_case(thread):
    """Raises DeadlinePassed in the case's thread: at once in the main
    thread, by a signal; in another, at its next step, once the ending of
    the case's processes has let it go on."""
    if thread == threading.main_thread().ident:
        signal.pthread_kill(thread, signal.SIGUSR2)
    else:
        ctypes.pythonapi.PyThreadState_SetAsyncExc(
            ctypes.c_ulong(thread), ctypes.py_object(DeadlinePassed))


# How often the case's watch looks for a file filled to the bound, in
# seconds.
FILLED_TICK = 0.5


def filled(folder):
    """A file in folder that holds harness.BOUND bytes or more (a sparse one
    holds only what was written into it), or None."""
    try:
        with os.scandir(folder) as entries:
            for entry in entries:
                if entry.is_file(follow_symlinks=False) and \
                        entry.stat().st_blocks * 512 >= harness.BOUND:
                    return entry.name
    except OSError:
        pass
    return None


def watch(item, done):
    """Runs the case's clock, and looks at the files in the case's folder;
    at its deadline, or once a run has filled a file to the bound on what
    it may write, ends what the case started and stops the case."""
    clock, deadline = deadlines.GivenClock(), case_deadline(item)
    case_thread = threading.get_ident()
    folder, looked = os.getcwd(), clock.wall()

    def stop(why):
        item.past_deadline = running["why"] = why
        stop_case(case_thread)
        kill_descendants()

    def run():
        nonlocal looked
        while not done.wait(deadlines.TICK):
            given = clock.tick()
            if given > deadline or clock.wall() > deadlines.STARVED * deadline:
                stop("past its deadline of %d s (%.0f s given, %.0f s of wall "
                     "time)" % (deadline, given, clock.wall()))
                return
            if clock.wall() - looked >= FILLED_TICK:
                looked = clock.wall()
                name = filled(folder)
                if name:
                    stop("past its bound: a run wrote %d MiB into %s, and "
                         "writes for ever" % (harness.BOUND >> 20, name))
                    return
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


def stop_file():
    return os.environ["IDSCAN_E2E_STOP"]


def pytest_runtest_setup(item):
    if os.path.exists(stop_file()):
        with open(stop_file()) as f:
            pytest.skip("not run: %s" % f.read())


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    done = threading.Event()
    running["case"] = item
    thread = watch(item, done)
    try:
        yield
    finally:
        running["case"] = None
        done.set()
        thread.join()


def pytest_runtest_teardown(item):
    end_descendants()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    why = getattr(item, "past_deadline", None) if call.when == "call" else None
    if why:
        # The case fails by its deadline, with the traceback of where it
        # was stopped, whatever its processes' ending made it fail of.
        try:
            raise DeadlinePassed(why)
        except DeadlinePassed as passed:
            if call.excinfo:
                passed.__traceback__ = call.excinfo.tb
            call.excinfo = pytest.ExceptionInfo.from_exc_info(
                (DeadlinePassed, passed, passed.__traceback__))
    elif call.when == "call" and call.excinfo and harness.wine_errors and \
            not call.excinfo.errisinstance(pytest.skip.Exception):
        # The reason names wine's error first: the program did not write it.
        try:
            raise WineSaid("wine's own error, not the program's: %s; then %s"
                           % (harness.wine_errors[0],
                              call.excinfo.exconly().splitlines()[0]))
        except WineSaid as said:
            said.__traceback__ = call.excinfo.tb
            call.excinfo = pytest.ExceptionInfo.from_exc_info(
                (WineSaid, said, said.__traceback__))
    if call.when == "call":
        harness.wine_errors.clear()
    outcome = yield
    report = outcome.get_result()
    if call.when != "call":
        return
    if why:
        stop = "%s went %s" % (item.name, why)
    elif report.failed and harness.crashes:
        stop = "%s crashed the program (status %s)" % (item.name, harness.crashes[0])
    elif report.failed and call.excinfo.errisinstance(harness.PastBound):
        stop = "%s went past its bound: %s" % (item.name, call.excinfo.value)
    else:
        stop = None
    harness.crashes.clear()
    if stop:
        with open(stop_file(), "w") as f:
            f.write(stop)
