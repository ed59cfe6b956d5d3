"""Parallel runs into one output: each line whole, none torn or lost."""
import collections
import math
import random
import shutil
import subprocess

import pytest

from harness import capture, sizes, write


def parallel_files(lo, hi):
    """48 files p00 to p47 of 100 marker lines each; the report lines they
    make, each unique, its length (tab and line end included) spread evenly
    on a log scale from lo to hi bytes."""
    rng = random.Random(1)
    want = bytearray()
    for f in range(48):
        data = bytearray()
        for line in range(100):
            head = b"file %02d line %03d " % (f, line)
            size = int(math.exp(rng.uniform(math.log(lo), math.log(hi))))
            text = head + bytes([97 + line % 26]) * (size - len(head) - 2)
            data += b"@(#)" + text + b"\n"
            want += b"\t" + text + b"\n"
        write("p%02d" % f, bytes(data))
    return bytes(want)


def torn_lines(out, want):
    """How many lines of out are not among those of want, and the other
    way round."""
    got = collections.Counter(out.replace(b"\r\n", b"\n").split(b"\n"))
    wanted = collections.Counter(want.split(b"\n"))
    return sum((got - wanted).values()) + sum((wanted - got).values())


def runs_eight_at_a_time(program, names, stdout):
    """xargs -P8, one run per file, into stdout; standard error."""
    listing = b"".join(n.encode() + b"\0" for n in names)
    return capture(["xargs", "-0", "-n1", "-P8"] + program.argv(),
                   stdin=listing, stdout=stdout, env=program.env()).err


@pytest.mark.deadline(30)
def test_parallel_runs_into_a_file_keep_lines_whole(program):
    # Lines up to the output buffer's size never tear: every write ends at
    # a line end, and the system writes through a shared offset one at a
    # time.
    want = parallel_files(100, sizes.kSinkSize)
    with open("out", "wb") as out:  # write-only, as a shell's >out opens it
        err = runs_eight_at_a_time(program, ["p%02d" % f for f in range(48)], out)
    with open("out", "rb") as out:
        assert (torn_lines(out.read(), want), err) == (0, b"")


@pytest.mark.posix
@pytest.mark.deadline(30)
def test_parallel_runs_into_a_pipe_keep_lines_whole(program):
    # Each write to a pipe holds at most PIPE_BUF bytes of whole lines,
    # which the system writes whole whatever else writes to the pipe.
    want = parallel_files(100, 4096)
    with open("out", "w+b") as out:
        cat = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=out)
        err = runs_eight_at_a_time(program, ["p%02d" % f for f in range(48)],
                                   cat.stdin)
        cat.stdin.close()
        cat.wait()
        out.seek(0)
        assert (torn_lines(out.read(), want), err) == (0, b"")


@pytest.mark.posix
@pytest.mark.native
@pytest.mark.deadline(30)
def test_gnu_parallel_runs_keep_lines_whole(program):
    # Three thousand files over GNU parallel's jobs, ungrouped, so that the
    # jobs write to the one output at once: the lines are one plain run's,
    # none torn or lost. Lines of 10 bytes to the output buffer's size,
    # spread on a log scale.
    if not shutil.which("parallel"):
        pytest.skip("needs GNU parallel")
    rng = random.Random(2)
    names = []
    for f in range(3000):
        data = bytearray()
        for line in range(1 + f % 6):
            size = int(math.exp(rng.uniform(math.log(10),
                                            math.log(sizes.kSinkSize))))
            head = b"%04d.%d " % (f, line)
            data += b"@(#)" + head + b"y" * max(0, size - len(head) - 2) + b"\n"
        names.append(write("q%04d" % f, bytes(data)))
    listing = b"".join(n.encode() + b"\0" for n in names)
    # Into files, where every write up to the buffer's size is whole.
    with open("want", "w+b") as want, open("out", "w+b") as out:
        plain = capture(["xargs", "-0"] + program.argv(), stdin=listing,
                        stdout=want)
        jobs = capture(["parallel", "-0", "--will-cite", "-u", "-X", "-n", "375",
                        "-j", "8"] + program.argv(), stdin=listing, stdout=out)
        want.seek(0)
        out.seek(0)
        assert (torn_lines(out.read(), want.read()), plain.err + jobs.err) \
            == (0, b"")
