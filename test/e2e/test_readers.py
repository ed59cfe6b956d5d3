"""Readers that go away: once the reports' reader has gone, the run reads
and waits no more, but every later path is still tried, its diagnostic
written, and the status is 0."""
import os
import resource
import subprocess

import pytest

from harness import (many_lines, past_the_bound, read_all, start_as_asked,
                     write)


def into_head(program, args, count, stdin=subprocess.DEVNULL, head="-c"):
    """Runs the program with its output read by `head HEAD COUNT`, which
    stops at once: what head kept, what the program told, its status."""
    head_proc = subprocess.Popen(["head", head, str(count)],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    proc = subprocess.Popen(program.argv(*args), env=program.env(), stdin=stdin,
                            stdout=head_proc.stdin, stderr=subprocess.PIPE)
    head_proc.stdin.close()
    kept = head_proc.stdout.read()
    head_proc.wait()
    err = read_all(proc.stderr.fileno())
    return kept, err, proc.wait()


@pytest.mark.parametrize("text", [b"lines", b"long text"])
def test_reader_goes_away(program, text):
    # Far more output than a pipe holds, read by a reader that stops at
    # once; or a text longer than the output buffer, whose pieces the
    # reader never takes.
    if text == b"lines":
        write("big", many_lines() * 8)
    else:
        write("big", b"@(#)" + b"y" * (200 * 1024) + b"\n")
    _, err, status = into_head(program, ["big", "big", "missing"], 1)
    assert (err, status) == (program.text(b"could not open missing\n"), 0)


@pytest.mark.posix
def test_reader_gone_stops_endless_input(program):
    # Every later path is still tried, so that its diagnostic appears, but
    # nothing is read or waited on: not even a FIFO that has no writer.
    write("f", b"@(#)f\n")
    os.mkdir("adir")
    os.mkfifo("nowriter")
    yes = subprocess.Popen(["yes", "@(#)y"], stdout=subprocess.PIPE)
    kept, err, status = into_head(
        program, ["/dev/stdin", "missing", "adir", "", "nowriter", "f", "missing2"],
        1, stdin=yes.stdout, head="-n")
    yes.kill()
    yes.wait()
    assert (kept, err, status) == (
        b"\ty\n", b"could not open missing\ncould not open adir\ncould not open \n"
        b"could not open missing2\n", 0)


def test_reader_gone_stops_reading_a_huge_file(program):
    # Lines enough for several writes, then a 1 TiB hole: a run that read on
    # after the reader has gone would take minutes.
    write("huge", many_lines() * 8)
    with past_the_bound():
        os.truncate("huge", 1 << 40)
    kept, err, status = into_head(program, ["huge", "missing"], 1, head="-n")
    assert (kept, err, status) == (
        program.text(b"\tline 1 of many\n"), program.text(b"could not open missing\n"), 0)


@pytest.mark.posix
def test_diagnostics_reader_gone(program):
    # Standard error's reader has gone: the diagnostic is dropped, and the
    # reports still go out.
    write("a", b"@(#)a\n")
    r, w = os.pipe()
    os.close(r)
    try:
        result = program.run("missing", "a", stderr=w)
    finally:
        os.close(w)
    assert (result.out, result.status) == (b"\ta\n", 0)


@pytest.mark.posix
@pytest.mark.native
def test_reader_gone_later_paths_closed(program):
    # Once the reports' reader has gone, each later path is opened only to
    # be tried, and closed again: with 64 descriptors allowed, none of 200
    # readable paths may draw a diagnostic.
    write("a", b"@(#)a\n")
    r, w = os.pipe()
    os.close(r)
    limits = {resource.RLIMIT_NOFILE: 64}
    try:
        result = program.run(*["a"] * 200, stdout=w,
                             preexec_fn=start_as_asked(limits=limits))
    finally:
        os.close(w)
    assert (result.err, result.status) == (b"", 0)
