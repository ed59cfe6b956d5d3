#!/usr/bin/env python3
"""Runs a program where the end-to-end cases need more than a shell gives:
a pseudo-terminal, or a non-blocking pipe read slowly.

  harness.py MODE PROGRAM [ARG...]

Writes what the program wrote to `out` and `err` and its exit status to
`status` in the current folder, as e2e.sh's cases do. An argument TTY stands
for the terminal's path. Modes:

  stdout-tty    standard output is a terminal (standard error a file)
  stderr-tty    standard error is a terminal (standard output a file)
  typed-eof     TTY is read as a path: a line is typed, then Ctrl-D, with
                the terminal left open
  hangup        as typed-eof, but the terminal hangs up instead, the
                program running as a session leader
  slow-reader pipe|socket
                standard output is a non-blocking pipe or socket, read
                slowly
  random-moments N fifo|tty
                N runs reading INPUT, an argument that stands for a FIFO
                given a line and held open, or for a terminal; each is sent
                INT, TERM or HUP at a random moment of its first 20 ms.
                Writes to `out` each run that did not end by its signal
                within the deadline.
  held-stdin FILE
                standard input is a pipe that holds FILE's bytes (up to
                1 MiB) and is held open, without more, until the run ends;
                standard output and standard error are files; signals
                start as for `interrupt`
  interrupt SIGNAL OUTPUT FEED
                sends SIGNAL (INT, TERM, HUP) once the run is under way, and
                writes how it ended to `status`: -N if signal N ended it,
                or its exit status; and to `ended_after` how many seconds
                after the signal. SIGNAL INT-ignored (or another) starts
                the run with SIGINT ignored, INT-blocked with it blocked,
                sends it, and then, the run going on, TERM. SIGNAL
                INT+TERM (or others) sends the second a moment after the
                first. The signals named in IDSCAN_BLOCKED_AT_START
                (ALRM ..., or ALL: every signal but the interrupts) start
                blocked, those in IDSCAN_IGNORED_AT_START ignored;
                IDSCAN_ALARM_AT_START=SECONDS leaves an alarm running, as
                a parent may; IDSCAN_ERR=out sends standard error where
                standard output goes (2>&1).
                OUTPUT is standard output: `file`, a `pipe` read as it
                comes, or a `stalled-pipe`, a `stalled-socket` or a
                non-blocking `stalled-nb-pipe` that nobody reads until the
                run has ended, or a `paused-pipe`,
                non-blocking and of a page, that nobody reads until the
                signal and then as it comes; for the last three, writes
                to `held_at_signal` how much the output held unread when
                the signal was sent. FEED is what a FIFO
                at the argument FEED gives: `endless-text` (a marker, then
                text with no end), `whole-and-half` ("@(#)whole\n@(#)half",
                then held open), `no-writer` (its open waits), or `none`.
                The run is under way once a stalled output is full; once
                IDSCAN_UNDER_WAY, if set, or the whole line of
                `whole-and-half`, is all in `out`; for `endless-text` once a
                long text has begun to go out; else after a moment
  outside-signal SIGNAL-ignored|SIGNAL-blocked fifo|stderr
                starts the run with SIGNAL ignored or blocked while it
                waits: on the open of the FIFO named by the argument FEED,
                which has no writer yet, or on a write to standard error, a
                pipe that is full; sends SIGNAL, then lets the wait end: a
                writer writes "@(#)x" into the FIFO, or a reader empties
                the pipe (what it held before the run is left out of `err`)
"""
import fcntl
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import termios
import time

# How much slower than an idle one the machine runs now (e2e.sh).
BUSY = float(os.environ.get("IDSCAN_BUSY", "1"))
TIMEOUT = 20 * BUSY


def raw_pty():
    """A terminal pair that passes bytes through unchanged on output."""
    master, slave = os.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST  # no LF to CR LF
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


def drain(fd):
    """Everything the terminal master gives until the other side closes."""
    data = b""
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.time()))
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO: no slave left open
            break
        if not chunk:
            break
        data += chunk
    return data


def read_until(fd, want, data=b""):
    """Reads fd until `want` has arrived; False on timeout."""
    deadline = time.time() + TIMEOUT
    while want not in data:
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.time()))
        if not ready:
            return data, False
        chunk = os.read(fd, 65536)
        if not chunk:
            return data, want in data
        data += chunk
    return data, True


def finish(out, err, status):
    with open("out", "wb") as f:
        f.write(out)
    with open("err", "wb") as f:
        f.write(err)
    with open("status", "w") as f:
        f.write(f"{status}\n")


def on_terminal(which, argv):
    master, slave = raw_pty()
    with open("other", "wb") as other:
        streams = {"stdout": slave, "stderr": other} if which == "stdout" \
            else {"stdout": other, "stderr": slave}
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, **streams)
    os.close(slave)
    shown = drain(master)
    status = proc.wait(TIMEOUT)
    with open("other", "rb") as f:
        kept = f.read()
    if which == "stdout":
        finish(shown, kept, status)
    else:
        finish(kept, shown, status)


def terminal_as_path(mode, argv):
    master, slave = raw_pty()
    path = os.ttyname(slave)
    argv = [path if a == "TTY" else a for a in argv]
    out_r, out_w = os.pipe()
    # As a session leader with no terminal of its own, a program that opens
    # a terminal without O_NOCTTY makes it its controlling terminal.
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out_w,
                            stderr=subprocess.PIPE, start_new_session=True)
    os.close(out_w)
    os.write(master, b"@(#)typed\n")
    out, arrived = read_until(out_r, b"\ttyped\n")
    if not arrived:
        out += b"[the typed line did not arrive before input ended]\n"
    if mode == "typed-eof":
        os.write(master, termios.tcgetattr(slave)[6][termios.VEOF])
        os.close(slave)
    else:
        os.close(slave)
        os.close(master)  # the terminal hangs up
    try:
        rest, err = proc.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        rest, err = proc.communicate()
        err += b"[still reading after the end of input]\n"
    while True:
        chunk = os.read(out_r, 65536)
        if not chunk:
            break
        out += chunk
    finish(out, err, proc.returncode)


def slow_reader(kind, argv):
    if kind == "socket":
        # A socket takes part of a large write, where a pipe takes none.
        w, r = (s.detach() for s in socket.socketpair())
    else:
        r, w = os.pipe()
    os.set_blocking(w, False)
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=w,
                            stderr=subprocess.PIPE)
    os.close(w)
    time.sleep(0.5)  # let the pipe fill and the writes fail
    out = b""
    deadline = time.time() + TIMEOUT
    while True:
        left = deadline - time.time()
        if left <= 0 or not select.select([r], [], [], left)[0]:
            out += b"[the output had not ended by the deadline]\n"
            proc.kill()
            break
        chunk = os.read(r, 4096)
        if not chunk:
            break
        out += chunk
        time.sleep(0.0005)
    err = proc.stderr.read()
    finish(out, err, proc.wait(TIMEOUT))


def held_stdin(path, argv):
    r, w = os.pipe()
    fcntl.fcntl(w, 1031, 1 << 20)  # F_SETPIPE_SZ
    with open(path, "rb") as f:
        os.write(w, f.read())
    # Into files, which take every write at once.
    with open("out", "wb") as out, open("err", "wb") as err:
        proc = subprocess.Popen(argv, stdin=r, stdout=out, stderr=err,
                                preexec_fn=start_as_asked())
        os.close(r)
        try:
            status = proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            status = "still running at the deadline"
            proc.wait()
    os.close(w)
    with open("status", "w") as f:
        f.write(f"{status}\n")


def random_moments(trials, kind, argv):
    import random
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
        proc = subprocess.Popen([path if a == "INPUT" else a for a in argv],
                                stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0, 0.02))
        number = random.choice([signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
        proc.send_signal(number)
        try:
            status = proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            status = "still running"
        if status != -number:
            wrong.append("%s: %s\n" % (number.name, status))
        for end in ends:
            os.close(end)
    finish("".join(wrong).encode(), b"", 0)


# How long an interrupted run may take to end: the grace time for its
# last writes, and a margin (more under an emulator and on a busy
# machine); START is the moment a run is given to get under way.
GRACE = 2
START = float(os.environ.get("IDSCAN_MARGIN", "2")) / 2
MARGIN = 2 * START * BUSY


def feed_fifo(kind):
    """Writes the FIFO `feed` in a child process until the reader ends."""
    if kind == "none":
        return None
    os.mkfifo("feed")
    if kind == "no-writer":
        return None
    pid = os.fork()
    if pid == 0:
        try:
            with open("feed", "wb", buffering=0) as f:
                if kind == "whole-and-half":
                    f.write(b"@(#)whole\n@(#)half")
                    time.sleep(3 * TIMEOUT)
                else:
                    f.write(b"@(#)")
                    while True:
                        f.write(b"x" * 65536)
        except (BrokenPipeError, OSError):
            pass
        os._exit(0)
    return pid


def signals_named(variable):
    """The signals an environment variable names, ALL for every one but
    the interrupts (and SIGKILL and SIGSTOP, which no mask holds)."""
    names = os.environ.get(variable, "").split()
    if names == ["ALL"]:
        return set(signal.valid_signals()) - {
            signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL,
            signal.SIGSTOP}
    return {getattr(signal, "SIG" + name) for name in names}


def start_as_asked(blocked=(), ignored=()):
    """For preexec_fn: the signal dispositions, mask and alarm a parent
    may leave a program (IDSCAN_*_AT_START), and SIGINT as a user's shell
    leaves it, where a background job's starts out ignored."""
    ignored = set(ignored) | signals_named("IDSCAN_IGNORED_AT_START")
    blocked = set(blocked) | signals_named("IDSCAN_BLOCKED_AT_START")
    alarm = float(os.environ.get("IDSCAN_ALARM_AT_START", "0"))

    def start():
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        for number in ignored:
            signal.signal(number, signal.SIG_IGN)
        signal.pthread_sigmask(signal.SIG_BLOCK, blocked)
        if alarm > 0:
            signal.setitimer(signal.ITIMER_REAL, alarm)
    return start


def outside_signal(signame, wait, argv):
    """A signal the program started with ignored or blocked, sent while it
    waits, changes nothing: the wait goes on and ends as it would have."""
    signame, _, at_start = signame.partition("-")
    number = getattr(signal, "SIG" + signame)
    start = start_as_asked(blocked=[number] if at_start == "blocked" else [],
                           ignored=[number] if at_start == "ignored" else [])
    err_r, err_w = os.pipe()
    held = 0
    if wait == "fifo":
        if os.path.lexists("feed"):
            os.remove("feed")
        os.mkfifo("feed")
        argv = ["feed" if a == "FEED" else a for a in argv]
    else:
        os.set_blocking(err_w, False)
        try:
            while True:
                held += os.write(err_w, b"-" * 4096)
        except BlockingIOError:
            pass
        os.set_blocking(err_w, True)
    with open("out", "wb") as out:
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err_w, preexec_fn=start)
    os.close(err_w)
    time.sleep(START)  # for the program to start and to wait
    proc.send_signal(number)
    time.sleep(START)
    if wait == "fifo":
        with open("feed", "wb") as f:
            f.write(b"@(#)x")
    err = b""
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        if not select.select([err_r], [], [], deadline - time.time())[0]:
            break
        chunk = os.read(err_r, 65536)
        if not chunk:
            break
        err += chunk
    try:
        status = proc.wait(max(0, deadline - time.time()))
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        status = "still running at the deadline"
    with open("out", "rb") as f:
        out = f.read()
    finish(out, err[held:], status)


def interrupt(signame, output, feed, argv):
    signame, _, second = signame.partition("+")
    signame, _, at_start = signame.partition("-")
    first = getattr(signal, "SIG" + signame)
    ignored = at_start != ""
    number = signal.SIGTERM if ignored else first
    start = start_as_asked(
        blocked=[first] if at_start == "blocked" else [],
        ignored=[first] if at_start == "ignored" else [])
    feeder = feed_fifo(feed)
    argv = ["feed" if a == "FEED" else a for a in argv]
    err = open("err", "wb")
    reader = None
    if output == "file":
        out = open("out", "wb")
    elif output == "stalled-socket":
        out, reader = socket.socketpair()
    elif output == "stalled-nb-pipe":
        reader, out = os.pipe()
        os.set_blocking(out, False)
    elif output == "paused-pipe":
        reader, out = os.pipe()
        fcntl.fcntl(out, 1031, 4096)  # F_SETPIPE_SZ
        os.set_blocking(out, False)
    else:
        reader, out = os.pipe()
    both = os.environ.get("IDSCAN_ERR") == "out"
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                            stderr=subprocess.STDOUT if both else err,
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

    def held():
        """How much a stalled output holds, unread."""
        fd = reader.fileno() if output == "stalled-socket" else reader
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD,
                                              b"\0" * 4))[0]

    under_way = os.environ.get("IDSCAN_UNDER_WAY", "").encode()
    if feed == "whole-and-half":
        under_way = b"\twhole\n"
    if output.startswith("stalled-") or output == "paused-pipe":
        # Full: it has held the same for a while, and the program waits.
        deadline = time.time() + TIMEOUT
        before, same = -1, 0
        while time.time() < deadline and same < 20:
            now = held()
            same = same + 1 if now == before and now > 0 else 0
            before = now
            time.sleep(0.01)
    elif under_way:
        deadline = time.time() + TIMEOUT
        while time.time() < deadline and not out_starts_with(under_way):
            got += a_moment()
        if not out_starts_with(under_way):
            err.write(b"[the output was not under way before the signal]\n")
        time.sleep(START / 5)  # for the program to wait on its next read
    else:
        # A long text has begun to go out, or, for the rest, the program
        # has had time to start and to block.
        deadline = time.time() + (TIMEOUT if feed == "endless-text" else START)
        while time.time() < deadline and out_size() < (1 << 18):
            got += a_moment()
    if ignored:
        proc.send_signal(first)
        time.sleep(0.5)
        if proc.poll() is not None:
            err.write(b"[a signal %s at start ended the run]\n"
                      % at_start.encode())
    if reader is not None and output != "pipe":
        with open("held_at_signal", "w") as f:
            f.write("%d\n" % held())
    proc.send_signal(number)
    sent = time.time()
    reading[0] = reading[0] or output == "paused-pipe"
    if second:
        time.sleep(0.1)
        proc.send_signal(getattr(signal, "SIG" + second))
    status = None
    while status is None and time.time() < sent + GRACE + MARGIN:
        got += a_moment()
        status = proc.poll()
    ended_after = time.time() - sent
    if status is None:
        proc.kill()
        status = "still running %d s after the signal" % (GRACE + MARGIN)
        proc.wait()
    if reader is not None:
        # What a stalled output holds, now that nothing writes to it.
        if output == "stalled-socket":
            out.close()
            reader.setblocking(True)
            got += b"".join(iter(lambda: reader.recv(1 << 20), b""))
        else:
            if output not in ("pipe", "paused-pipe"):
                os.close(out)
            os.set_blocking(reader, True)
            got += b"".join(iter(lambda: os.read(reader, 1 << 20), b""))
    if feeder:
        os.kill(feeder, signal.SIGKILL)
        os.waitpid(feeder, 0)
    err.close()
    with open("err", "rb") as f:
        told = f.read()
    if output == "file":
        out.close()
        with open("out", "rb") as f:
            got = f.read()
    with open("ended_after", "w") as f:
        f.write("%.2f\n" % ended_after)
    finish(got, told, status)


def main():
    mode, argv = sys.argv[1], sys.argv[2:]
    if mode in ("stdout-tty", "stderr-tty"):
        on_terminal(mode.split("-")[0], argv)
    elif mode in ("typed-eof", "hangup"):
        terminal_as_path(mode, argv)
    elif mode == "slow-reader":
        slow_reader(argv[0], argv[1:])
    elif mode == "random-moments":
        random_moments(int(argv[0]), argv[1], argv[2:])
    elif mode == "held-stdin":
        held_stdin(argv[0], argv[1:])
    elif mode == "outside-signal":
        outside_signal(argv[0], argv[1], argv[2:])
    elif mode == "interrupt":
        interrupt(argv[0], argv[1], argv[2], argv[3:])
    else:
        sys.exit(f"unknown mode {mode}")


main()
