"""Windows notions: a file another program holds open, names beyond any
code page and past the plain path limit, the console, and Ctrl-C.

The console here is wine's: it draws what a program writes with cursor and
spacing sequences of its own, which console_text takes out.
"""
import dataclasses
import fcntl
import os
import random
import re
import signal
import struct
import subprocess
import termios
import time

import pytest

import harness
from harness import sizes, write

pytestmark = pytest.mark.windows


@pytest.fixture
def holder(program):
    """The helper that holds a file open, or serves a named pipe."""
    if not program.holder:
        pytest.skip("needs the helper that holds files open (--holder)")
    return program.holder


def holding(program, holder, mode, text, *args):
    """Runs the program from the holder, which has opened `log` for writing
    with its sharing `mode`, appended text, and holds it open meanwhile."""
    return harness.capture(
        program.launcher + [holder, mode, "log", text, program.path]
        + list(args), env=program.env())


# Shared for reading and writing; and with delete access, shared for
# deletion too, as log writers that let their file be rotated do.
@pytest.mark.parametrize("mode", ["share", "sharedelete"],
                         ids=["shared for reading and writing",
                              "shared for deletion too"])
def test_windows_file_held_open_with_sharing(program, holder, mode):
    write("log", b"@(#)first\n")
    result = holding(program, holder, mode, "@(#)appended\n", "log")
    assert tuple(result) == (program.text(b"\tfirst\n\tappended\n"), b"", 0)


def test_windows_file_held_open_without_sharing(program, holder):
    write("log", b"@(#)first\n")
    result = holding(program, holder, "noshare", "x", "log")
    assert tuple(result) == (b"", program.text(b"could not open log\n"), 0)


def test_windows_unicode_file_name(program):
    write("данные-数据.bin", b"@(#)unicode\n")
    result = program.run("данные-数据.bin", "нет-无.bin")
    assert tuple(result) == (program.text(b"\tunicode\n"),
                             program.text("could not open нет-无.bin\n"), 0)


def test_windows_path_past_the_plain_limit(program):
    part = "p" * 100
    deep = "/".join([part] * 3)
    os.makedirs(deep)
    write(deep + "/f", b"@(#)deep\n")
    result = program.run(deep + "/f", deep + "/missing")
    assert tuple(result) == (program.text(b"\tdeep\n"),
                             program.text("could not open %s/missing\n" % deep),
                             0)


def bounded_run(program, *args, most=64 << 10):
    """A run whose standard output, a pipe, is read up to `most` bytes: one
    that writes more, as a line given again and again, is ended there, its
    status saying so."""
    with open("err", "w+b") as err:
        proc = subprocess.Popen(program.argv(*args), env=program.env(),
                                stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=err)
        out = b""
        while len(out) <= most:
            chunk = proc.stdout.read1(most + 1 - len(out))
            if not chunk:
                break
            out += chunk
        if len(out) > most:
            proc.kill()
        proc.stdout.close()
        status = proc.wait()
        if len(out) > most:
            status = "ended after writing more than %d bytes" % most
        err.seek(0)
        return harness.Result(out, err.read(), status)


# A FIFO, which is read overlapped, and files on disk, which are not: each
# file's lines once. A file on disk read as the FIFO before it was would
# give its first block again and again.
@pytest.mark.parametrize("paths", [["fifo", "disk"], ["disk", "fifo", "disk"]],
                         ids=["a FIFO, then a file", "a file, a FIFO, a file"])
def test_windows_fifo_then_file_on_disk(program, paths):
    os.mkfifo("fifo")
    write("disk", b"@(#)disk\n")
    writer = subprocess.Popen(["sh", "-c", "printf '@(#)fifo\\n' >fifo"])
    try:
        result = bounded_run(program, *paths)
    finally:
        writer.kill()
        writer.wait()
    want = b"".join(b"\t%s\n" % p.encode() for p in paths)
    assert tuple(result) == (program.text(want), b"", 0)


def console_text(shown):
    """What a console showed, as text: wine's console draws spaces as cursor
    moves (ESC [ N C) and brackets its drawing with other sequences."""
    spaced = re.sub(rb"\x1b\[([0-9]*)C",
                    lambda m: b" " * int(m.group(1) or 1), shown)
    return re.sub(rb"\x1b\[[?0-9;]*[A-Za-z]", b"", spaced)


# A console draws with its own cursor and spacing sequences, so these two
# look for the text in what it showed rather than compare every byte.
def test_windows_console_sees_controls_escaped(program):
    write("f", b"@(#)\x1b]0;title\x07v1\n")
    result = harness.on_terminal(program, "stdout", "f", "missing")
    assert b"^[]0;title^Gv1" in result.out
    assert b"\x1b]0;title" not in result.out
    assert result.status == 0


def test_windows_console_diagnostic_in_unicode(program):
    write("f", b"@(#)f\n")
    result = harness.on_terminal(program, "stderr", "f", "нет\x1b[2J无")
    # The console may draw the space as a cursor move.
    assert "нет^[[2J无".encode() in result.err
    assert result.status == 0


def test_windows_console_diagnostics_each_on_a_line(program):
    result = harness.on_terminal(program, "stderr", "first", "second")
    assert (console_text(result.err), result.status) == (
        b"could not open first\r\ncould not open second\r\n", 0)


def test_windows_console_report_lines(program):
    # The console takes a tab to its next stop, eight columns on.
    write("f", b"@(#)a\n@(#)b\n")
    result = harness.on_terminal(program, "stdout", "f")
    assert (console_text(result.out), result.err, result.status) == (
        b"        a\r\n        b\r\n", b"", 0)


# Report text is shown in the console's code page (wine's here is 437),
# a byte a character, not decoded as UTF-8.
def test_windows_console_report_text_in_its_code_page(program):
    write("f", b"@(#)caf\xc3\xa9\n@(#)\xe9\n")
    result = harness.on_terminal(program, "stdout", "f")
    shown = "        caf\u251c\u2310\r\n        \u0398\r\n".encode()
    assert (b"\xc3\xa9\xe9".decode("cp437"), console_text(result.out),
            result.status) == ("\u251c\u2310\u0398", shown, 0)


def test_windows_interrupt_cuts_a_waiting_read_short(program, holder):
    # Ctrl-C while the program reads a pipe that gives nothing more: the
    # read is cut short and the run ends at once, with the whole line
    # found, not when the grace time (two seconds) is over.
    pipe = r"\\.\pipe\idscan-%d-%d" % (os.getpid(), random.randrange(1 << 30))
    server = subprocess.Popen(
        program.launcher + [holder, "pipe", pipe, "@(#)whole\n@(#)half"],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, env=program.env())
    try:
        listening = harness.read_until(server.stdout.fileno(), b"listening\r\n")
        assert listening == b"listening\r\n", "the pipe was not made"
        result = harness.interrupt(program, "INT", "file", "none", pipe,
                                   under_way=b"\twhole\n")
    finally:
        server.kill()
        server.wait()
        server.stdout.close()
    # Wine turns SIGINT into Ctrl-C, which ends a console program with
    # STATUS_CONTROL_C_EXIT (0xC000013A), of which a POSIX parent sees 0x3A.
    assert tuple(result) == (program.text(b"\twhole\n"), b"", 58)
    assert result.ended_after < 1.5, \
        "ended %.2f s after Ctrl-C, by the grace time" % result.ended_after


def interrupted_at_random(program, trials):
    """Runs reading the FIFO `moments`, given a line and held open, each
    sent SIGINT (which wine turns into Ctrl-C) at a random moment of the
    20 ms after its line is out, which shows that it catches interrupts:
    at the read's wait, or on its way there. The first run that did not
    end by it with nothing on standard error, and how it ended; None where
    every run did."""
    os.mkfifo("moments")
    for trial in range(trials):
        holder = os.open("moments", os.O_RDWR)  # a writer that stays
        os.write(holder, b"@(#)a\n")
        with open("err", "w+b") as err:
            proc = subprocess.Popen(program.argv("moments"), env=program.env(),
                                    stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=err)
            line = program.text(b"\ta\n")
            out = harness.read_until(proc.stdout.fileno(), line)
            time.sleep(random.uniform(0, 0.02))
            proc.send_signal(signal.SIGINT)
            out += harness.read_all(proc.stdout.fileno())
            proc.stdout.close()
            status = proc.wait()
            err.seek(0)
            told = err.read()
        os.close(holder)
        if tuple(harness.Result(out, told, status)) != (line, b"", 58):
            return "run %d of %d: status %s, stdout %r, stderr %r" % (
                trial + 1, trials, status, out, told[:200])
    return None


# Ctrl-C at random moments, once the run shows it catches them: each run
# ends with 0xC000013A, of which a POSIX parent sees 0x3A, with its line
# and nothing on standard error. Ended by the main thread while the
# handler's thread was still ending, a run was at times killed instead,
# or told of a "client error".
# That race lost 2 to 16 runs in 100 under wine64, none in 90 of the
# 32-bit program under qemu, whose runs cost three times as much: there
# 30 runs check the rest.
@pytest.mark.deadline(60)
def test_windows_interrupt_at_random_moments(program):
    runs = 100 if os.path.basename(program.launcher[0]) == "wine64" else 30
    wrong = interrupted_at_random(program, runs)
    assert not wrong, wrong


def unread(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def running_as(program, not_in):
    """The process that runs the program, not as an argument of `not_in`'s."""
    path = os.fsencode(program.path)
    for name in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if path in words and os.fsencode(not_in) not in words:
            return int(name)
    return None


def relayed_and_read_slowly(program, holder, *args):
    """Runs the program from the holder (relay), its standard output a
    Windows pipe, which a cancel cuts short, copied to a pipe of a page
    here; once that has been full for a while, sends the program SIGINT
    (Ctrl-C) and then reads slowly, a KiB every 25 ms, about 40 KiB a
    second. The holder ends with the program's status."""
    reader, out = os.pipe()
    fcntl.fcntl(out, harness.F_SETPIPE_SZ, 4096)
    with open("err", "w+b") as err:
        proc = subprocess.Popen(
            program.launcher + [holder, "relay", program.path] + list(args),
            stdin=subprocess.DEVNULL, stdout=out, stderr=err,
            env=program.env())
        os.close(out)
        before, same = -1, 0
        while same < 20 and proc.poll() is None:
            now = unread(reader)
            same = same + 1 if now == before and now > 0 else 0
            before = now
            time.sleep(0.01)
        target = running_as(program, holder)
        assert target, "the program's process was not found"
        os.kill(target, signal.SIGINT)
        got = b""
        while True:
            time.sleep(0.025)
            chunk = os.read(reader, 1024)
            if not chunk:
                break
            got += chunk
        os.close(reader)
        status = proc.wait()
        err.seek(0)
        return harness.Result(got, err.read(), status)


# Ctrl-C while the output, a Windows pipe, waits for its reader, which
# then reads slowly, for about a second in all: the writes cut short are
# tried again through the grace time, so every line found (the whole
# file's, which fit in the output buffer) arrives.
@pytest.mark.deadline(30)
def test_windows_interrupt_with_output_read_slowly(program, holder):
    data = harness.many_lines()
    write("lines", data)
    result = relayed_and_read_slowly(program, holder, "lines")
    want = program.text(harness.reports(data))
    assert (result.err, result.status) == (b"", 58)
    assert result.out == want, "%d bytes of the %d found" % (
        len(result.out), len(want))


def marked(text_size):
    """A marker and the text of a report line of text_size + 2 bytes."""
    return b"@(#)" + b"x" * text_size + b"\n"


# Report lines gather in the output buffer (kSinkSize), and their line
# ends become CR LF in a buffer of twice that. A line that fills the
# buffer, with its tab and its line end, goes out with a byte more than
# the buffer holds.
@pytest.mark.parametrize("data", [
    marked(sizes.kSinkSize - 3),
    marked(sizes.kSinkSize - 2),
    marked(sizes.kSinkSize - 1),
    harness.many_lines() + marked(sizes.kSinkSize - 2) + harness.many_lines(),
    marked(5 * sizes.kSinkSize) + b"@(#)after\n",
], ids=["a line a byte short of the buffer", "a line that fills the buffer",
        "a line a byte past the buffer", "a full line among short ones",
        "a line of several buffers"])
def test_windows_long_line_into_a_text_mode_file(program, data):
    write("f", data)
    with open("out", "w+b") as out:
        result = program.run("f", stdout=out)
        out.seek(0)
        assert (out.read(), result.err, result.status) == (
            harness.reports(data, program.eol), b"", 0)


def feeding_a_long_text():
    """The FIFO `feed`, which gives a long text and then nothing more, its
    writer staying; returns the writer's descriptor."""
    os.mkfifo("feed")
    feed = os.open("feed", os.O_RDWR)
    fcntl.fcntl(feed, harness.F_SETPIPE_SZ, 1 << 20)
    os.write(feed, b"@(#)" + b"x" * (600 << 10))
    return feed


# Ctrl-C while a long text is under way from a FIFO that then gives
# nothing more: the read that waits ends at once, and the text gets its
# line end, into a file and into a pipe that is being read.
@pytest.mark.parametrize("output", ["file", "pipe"])
def test_windows_interrupt_ends_the_open_line(program, output):
    feed = feeding_a_long_text()
    try:
        result = harness.interrupt(program, "INT", output, "none", "feed",
                                   under_way=b"\t" + b"x" * (400 << 10))
    finally:
        os.close(feed)
    assert result.ended_after < 1.5, \
        "ended %.2f s after Ctrl-C, by the grace time" % result.ended_after
    assert (result.out[-2:], result.err, result.status) == (b"\r\n", b"", 58)
    assert result.out == b"\t" + b"x" * (len(result.out) - 3) + b"\r\n"


# A program that crashes, run as the program under test is, must end as a
# crash ends it, so that a case it ran in fails and the rest stay unrun.
@pytest.mark.parametrize("way", ["null", "trap", "divide"])
def test_windows_crash_is_seen_as_one(program, way):
    if not program.crash:
        pytest.skip("needs the helper that crashes (--crash)")
    crashing = dataclasses.replace(program, path=program.crash)
    result = crashing.run(way)
    assert result.status in harness.CRASHED, \
        "a crash by %s ended with status %s" % (way, result.status)
    harness.crashes.clear()


# Ctrl-C while the output is a pipe that nobody reads: the run ends by
# the grace time, and the pipe holds whole lines, all of them in order,
# since each write goes whole or waits whole.
def test_windows_stalled_pipe_keeps_lines_whole(program):
    lines = b"".join(b"@(#)line %d\n" % i for i in range(300000))
    write("lines", lines)
    result = harness.interrupt(program, "INT", "stalled-pipe", "none", "lines")
    assert result.ended_after >= 0.9 * harness.GRACE, \
        "ended %.2f s after Ctrl-C" % result.ended_after
    assert (result.err, result.status) == (b"", 58)
    want = harness.reports(lines, program.eol)
    assert result.out and want.startswith(result.out) and \
        result.out.endswith(b"\r\n"), \
        "the pipe holds %d bytes, ending %r" % (len(result.out),
                                                result.out[-20:])
