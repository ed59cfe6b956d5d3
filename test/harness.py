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
  slow-reader   standard output is a non-blocking pipe, read slowly
"""
import os
import select
import subprocess
import sys
import termios
import time

TIMEOUT = 20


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


def slow_reader(argv):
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


def main():
    mode, argv = sys.argv[1], sys.argv[2:]
    if mode in ("stdout-tty", "stderr-tty"):
        on_terminal(mode.split("-")[0], argv)
    elif mode in ("typed-eof", "hangup"):
        terminal_as_path(mode, argv)
    elif mode == "slow-reader":
        slow_reader(argv)
    else:
        sys.exit(f"unknown mode {mode}")


main()
