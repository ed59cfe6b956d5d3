"""The scan through the whole program: markers and texts across reads,
across files and at the end of a file, every byte passed unchanged."""
import re
import threading

import pytest

from harness import past_the_bound, reports, sizes, write


@pytest.mark.cpu
def test_block_and_vector_edges(program):
    # A marker and a text across the read block's end, a text across
    # several blocks, and markers at every offset of a vector.
    block = sizes.kBlockSize
    data = bytearray(b"x" * (block - 2) + b"@(#)edge\n")
    data += b"x" * (block - len(data) % block - 6) + b"@(#)across\0"
    data += b"@(#)" + bytes(ord("a") + i % 26 for i in range(3 * block)) + b"\r"
    for i in range(70):
        data += b"y" * i + b"@(#)v%d\0" % i + b"@(#)" * (i % 3)
    write("edges", bytes(data))
    result = program.run("edges")
    want = reports(bytes(data), program.eol)
    assert (result.err, result.status) == (b"", 0)
    assert result.out == want, "stdout differs from byte %d" % next(
        (i for i, (a, b) in enumerate(zip(result.out, want)) if a != b),
        min(len(result.out), len(want)))


@pytest.mark.cpu
@pytest.mark.parametrize("files, out", [
    ({"a": b"x@(", "b": b"#)y\n@(#)b1", "c": b"nothing here", "d": b"@(#)d1\r\n"},
     b"\tb1\n\td1\n"),
    ({"raw": b"@(#)\377\376\001z\032q\t\"b>c\\d\n@(#)\200"},
     b"\t\377\376\001z\032q\t\"b>c\\d\n\t\200\n"),
    ({"t": b"junk@(#)", "u": b"@(#)last words"}, b"\t\n\tlast words\n"),
], ids=["files run together", "bytes pass unchanged", "text at end of file"])
def test_files(program, files, out):
    for name, data in files.items():
        write(name, data)
    assert tuple(program.run(*files)) == (program.text(out), b"", 0)


@pytest.mark.deadline(20)
def test_file_growing_while_scanned(program):
    write("log", b"".join(b"@(#)growing %05d end\n" % i for i in range(1, 1001)))

    def grow():
        with open("log", "ab") as log:
            for i in range(1001, 40001):
                log.write(b"@(#)growing %05d end\n" % i)
    writer = threading.Thread(target=grow)
    writer.start()
    result = program.run("log", "log", "log")
    writer.join()
    # Every line whole, but perhaps the last of each scan, which may end
    # where the writer had got to.
    lines = result.out.splitlines()
    odd = [line for line in lines
           if not re.fullmatch(rb"\tgrowing [0-9]{5} end\r?", line)]
    assert (result.err, result.status) == (b"", 0)
    assert len(odd) <= 3 and len(lines) >= 3000, "%d odd lines of %d" % (len(odd), len(lines))


@pytest.mark.cpu
@pytest.mark.slow
@pytest.mark.deadline(240)
def test_past_4gib(program):
    # A sparse 5 GiB file, with a marker across the 4 GiB line and one at
    # the very end.
    four = 4 << 30
    with past_the_bound(), open("big", "wb") as big:
        big.seek(four - 3)
        big.write(b"x@(#)mid\n")
        big.seek(four + (1 << 30))
        big.write(b"@(#)end")
    assert tuple(program.run("big")) == (program.text(b"\tmid\n\tend\n"), b"", 0)
