"""Arguments are paths and nothing else, each tried in order; a path that
cannot be opened draws a diagnostic and the run goes on; the status is 0
whatever the output takes."""
import os
import resource
import shutil
import subprocess

import pytest

from harness import capture, many_lines, read_all, write


@pytest.mark.cpu
@pytest.mark.parametrize("args, out, err", [
    ([], b"", b""),
    (["missing.bin", "sample.bin"], b"\tabc\n", b"could not open missing.bin\n"),
    ([""], b"", b"could not open \n"),
    (["-h", "--", "-", "--help"], b"\tdashdash\n",
     b"could not open -h\ncould not open -\ncould not open --help\n"),
    (["d", "f"], b"\tf\n", b"could not open d\n"),
    # A Windows runtime that expanded a?c would scan abc.
    (["*.bin", "a?c", "a.bin"], b"\ta\n",
     b"could not open *.bin\ncould not open a?c\n"),
    (["%s%n%d%x", "100%s%n.bin"], b"\tpct\n", b"could not open %s%n%d%x\n"),
], ids=["no arguments", "a missing path, then a readable one", "the empty string",
        "options are paths", "a directory", "wildcards are not expanded",
        "percent signs"])
def test_arguments_are_paths(program, args, out, err):
    write("sample.bin", b"x@(#)abc\ndef")
    write("--", b"@(#)dashdash\n")
    os.mkdir("d")
    write("f", b"@(#)f\n")
    write("a.bin", b"@(#)a\n")
    write("abc", b"@(#)expanded\n")
    write("100%s%n.bin", b"@(#)pct\n")
    assert tuple(program.run(*args)) == (program.text(out), program.text(err), 0)


def test_same_path_twice(program):
    write("a", b"@(#)one\0@(#)two")
    assert tuple(program.run("a", "a")) == (
        program.text(b"\tone\n\ttwo\n\tone\n\ttwo\n"), b"", 0)


@pytest.mark.posix
def test_hostile_paths(program):
    write("line\nfeed", b"@(#)lf in name\n")
    result = program.run("line\nfeed", "no\nsuch", "/", "%s%n", "-")
    assert tuple(result) == (
        b"\tlf in name\n",
        b"could not open no\nsuch\ncould not open /\ncould not open %s%n\n"
        b"could not open -\n", 0)


@pytest.mark.posix
def test_unreadable_file(program, in_own_folder):
    if os.getuid() != 0 or not shutil.which("setpriv"):
        pytest.skip("needs root, to run as an unprivileged user")
    write("secret", b"@(#)hidden\n")
    write("open", b"@(#)shown\n")
    os.chmod("secret", 0)
    os.chmod("open", 0o644)
    # The user must reach the program and the folder.
    shutil.copy(program.path, "idscan-copy")
    for path in (in_own_folder.parent, in_own_folder, "idscan-copy"):
        os.chmod(path, 0o755)
    result = capture(
        ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        + program.launcher + ["./idscan-copy", "secret", "open"],
        env=program.env())
    assert tuple(result) == (b"\tshown\n", b"could not open secret\n", 0)


def test_merged_streams_keep_file_order(program):
    write("a", b"@(#)a\n")
    write("b", b"@(#)b\n")
    r, w = os.pipe()
    result = program.run("a", "missing", "b", stdout=w, stderr=w)
    os.close(w)
    merged = read_all(r)
    os.close(r)
    assert (merged, result.status) == (
        program.text(b"\ta\ncould not open missing\n\tb\n"), 0)


@pytest.mark.posix
@pytest.mark.native
def test_thousands_of_paths_few_descriptors(program):
    write("f", b"@(#)x\n")
    result = program.run(*["f", "missing"] * 3000, preexec_fn=lambda: (
        resource.setrlimit(resource.RLIMIT_NOFILE, (16, 16))))
    assert (result.out.count(b"\n"), result.err.count(b"\n"), result.status) \
        == (3000, 3000, 0)


@pytest.mark.posix
@pytest.mark.native
def test_directories_closed(program):
    os.mkdir("d")
    write("f", b"@(#)f\n")
    result = program.run(*["d"] * 8, "f", preexec_fn=lambda: (
        resource.setrlimit(resource.RLIMIT_NOFILE, (8, 8))))
    assert tuple(result) == (b"\tf\n", b"could not open d\n" * 8, 0)


@pytest.mark.posix
def test_standard_input_closed(program):
    # The file may be given descriptor 0.
    write("f", b"@(#)f\n")
    result = program.run("f", "missing", "f", stdin=None,
                         preexec_fn=lambda: os.close(0))
    assert tuple(result) == (b"\tf\n\tf\n", b"could not open missing\n", 0)


@pytest.mark.posix
def test_read_error_ends_that_file_only(program):
    # Opening works, but the first read fails.
    write("f", b"@(#)after\n")
    assert tuple(program.run("/proc/self/mem", "f")) == (b"\tafter\n", b"", 0)


@pytest.mark.parametrize("output", ["full-device", "closed", "past-size-limit"])
def test_output_that_takes_nothing(program, output):
    # The reports are lost, but every path is still tried and told of, and
    # the status is 0.
    write("f", b"@(#)lost\n")
    write("big", many_lines())
    if output == "full-device":
        with open("/dev/full", "wb") as full:
            result = program.run("f", "missing", "f", stdout=full)
    elif output == "closed":
        result = program.run("f", "missing", "f", stdout=subprocess.DEVNULL,
                             preexec_fn=lambda: os.close(1))
    else:
        if program.windows:
            pytest.skip("a file size limit is a POSIX notion")
        with open("lost", "wb") as lost:
            result = program.run("big", "missing", "big", stdout=lost,
                                 preexec_fn=lambda: resource.setrlimit(
                                     resource.RLIMIT_FSIZE, (1024, 1024)))
    assert (result.err, result.status) == (
        program.text(b"could not open missing\n"), 0)
