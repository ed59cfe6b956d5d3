"""Terminals: an output that is one shows control bytes escaped; one read
as a path ends its input at Ctrl-D or at a hangup."""

import pytest

from harness import on_terminal, terminal_as_path, write

TEXT = b"@(#)\033]0;title\007\302\233v1\n"
PATH = "no\033[2Jsuch"


# A terminal turns escaping on, for report lines and diagnostics alike; a
# file or a pipe leaves it off. (The rules themselves are the sink's.)
@pytest.mark.posix
@pytest.mark.parametrize("shown, out, err", [
    ("stdout", b"\t^[]0;title^GM-^[v1\n", b"could not open no\033[2Jsuch\n"),
    ("stderr", b"\t\033]0;title\007\302\233v1\n", b"could not open no^[[2Jsuch\n"),
    ("pipe", b"\t\033]0;title\007\302\233v1\n", b"could not open no\033[2Jsuch\n"),
], ids=["standard output a terminal", "standard error a terminal", "a pipe"])
def test_terminal_escapes_and_a_pipe_does_not(program, shown, out, err):
    write("f", TEXT)
    if shown == "pipe":
        result = program.run("f", PATH)
    else:
        result = on_terminal(program, shown, "f", PATH)
    assert tuple(result) == (out, err, 0)


@pytest.mark.posix
@pytest.mark.parametrize("ending", ["ctrl-d", "hangup"])
def test_terminal_path_ends_its_input(program, ending):
    write("f", b"@(#)after\n")
    assert tuple(terminal_as_path(program, ending, "TTY", "f")) == (
        b"\ttyped\n\tafter\n", b"", 0)
