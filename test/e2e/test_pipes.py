"""Pipes, FIFOs and slow inputs and outputs: input is scanned as it
arrives, and every byte goes out once, in order, whatever the output takes
at a time."""
import fcntl
import os
import subprocess

import pytest

from harness import (F_SETPIPE_SZ, capture, many_lines, read_all, sizes,
                     slow_reader, write)


def varied(size):
    """Text of the given size in which no 26 bytes in a row repeat: a
    piece written twice, or one skipped, shows."""
    return bytes(97 + i % 26 for i in range(size))


def test_fifo(program):
    os.mkfifo("pipe")
    writer = subprocess.Popen(["sh", "-c", "printf 'a@(#)from a fifo\\nb' >pipe"])
    result = program.run("pipe")
    # A program that never opened the FIFO must not leave the writer waiting.
    writer.kill()
    writer.wait()
    assert tuple(result) == (program.text(b"\tfrom a fifo\n"), b"", 0)


@pytest.mark.posix
def test_stdin_and_devices(program):
    result = capture(program.argv("/dev/stdin", "/dev/null"),
                     stdin=b"@(#)via stdin\n", env=program.env())
    assert tuple(result) == (b"\tvia stdin\n", b"", 0)


@pytest.mark.posix
def test_input_scanned_as_it_arrives(program):
    os.mkfifo("slow")
    # Read and write: the open does not wait for a reader.
    feed = os.open("slow", os.O_RDWR)
    out_r, out_w = os.pipe()
    proc = subprocess.Popen(program.argv("slow"), env=program.env(),
                            stdout=out_w, stderr=subprocess.PIPE)
    os.close(out_w)
    os.write(feed, b"@(#)first\n@(#)half")
    # The whole line goes out before the next read waits; the half line
    # waits for its end.
    first = os.read(out_r, 100)
    os.write(feed, b" and rest\n")
    os.close(feed)
    rest = read_all(out_r)
    assert (first, rest, read_all(proc.stderr.fileno()), proc.wait()) == (
        b"\tfirst\n", b"\thalf and rest\n", b"", 0)


@pytest.mark.posix
def test_full_block_from_a_pipe_goes_out_at_once(program):
    # A read that fills the whole block from a pipe that may give more
    # later: its lines go out before the next read waits. The pipe holds
    # the block and no more, so that a block up to the system's largest
    # pipe (1 MiB unless raised) fits.
    r, w = os.pipe()
    fcntl.fcntl(w, F_SETPIPE_SZ, sizes.kBlockSize)
    line = b"@(#)chunk one\n"
    os.write(w, line + b"x" * (sizes.kBlockSize - len(line)))
    proc = subprocess.Popen(program.argv("/dev/stdin"), env=program.env(),
                            stdin=r, stdout=subprocess.PIPE)
    os.close(r)
    got = os.read(proc.stdout.fileno(), 100)
    os.close(w)
    proc.wait()
    assert got == b"\tchunk one\n"


@pytest.mark.posix
@pytest.mark.deadline(20)
@pytest.mark.parametrize("kind", ["pipe", "socket"])
def test_non_blocking_output_read_slowly(program, kind):
    bigger = many_lines() * 10
    write("bigger", bigger)
    result = slow_reader(program, kind, "bigger", "missing")
    assert result.out == bigger.replace(b"@(#)", b"\t"), \
        "%d of %d bytes" % (len(result.out), len(bigger))
    assert (result.err, result.status) == (b"could not open missing\n", 0)


# Long texts go out in pieces: each piece once, in order, and the line
# after the text whole. A pipe takes them in writes of a part of what it
# holds, the last one shorter.
@pytest.mark.parametrize("size", [200 * 1024, 100000])
def test_long_text_into_a_pipe(program, size):
    check_long_text(program, size, program.run)


@pytest.mark.posix
@pytest.mark.parametrize("kind", ["socket", "pipe"])
def test_long_text_into_a_slow_output(program, kind):
    check_long_text(program, 300 * 1024,
                    lambda *args: slow_reader(program, kind, *args))


def check_long_text(program, size, run):
    write("long", b"@(#)" + varied(size) + b"\n@(#)z\n")
    result = run("long", "missing")
    want = program.text(b"\t" + varied(size) + b"\n\tz\n")
    assert len(result.out) == len(want)
    assert result.out == want, "first difference at byte %d" % next(
        i for i, (a, b) in enumerate(zip(result.out, want)) if a != b)
    assert (result.err, result.status) == (
        program.text(b"could not open missing\n"), 0)


@pytest.mark.posix
def test_pipe_writes_hold_at_most_pipe_buf(program):
    # Lines of 2048 and 2049 bytes, tab and line end included: together one
    # byte more than PIPE_BUF, so each goes in a write of its own, which the
    # system keeps whole among other runs' writes. A pipe in packet mode
    # (O_DIRECT) keeps each write a packet, cut at PIPE_BUF.
    write("two", b"@(#)" + b"a" * 2046 + b"\n@(#)" + b"b" * 2047 + b"\n")
    r, w = os.pipe2(os.O_DIRECT)
    try:
        result = program.run("two", stdout=w)
    finally:
        os.close(w)
    packets = []  # one more than the two wanted at most
    while len(packets) < 3 and (packet := os.read(r, 65536)):
        packets.append(packet)
    os.close(r)
    assert (result.status, [len(p) for p in packets]) == (0, [2048, 2049])
