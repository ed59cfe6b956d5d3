"""Writes, in the current folder, a tree of a few thousand files whose names
hold what shells and quoting trip on (spaces, line feeds, quotes, $, *, a
leading -, bytes that are not UTF-8, names of nearly 255 bytes), and
`paths`: their relative paths, NUL-ended, with missing paths and folders
among them. Then runs PROGRAM once over all of them: `local.out` takes its
report, `local.err` its diagnostics, NUL-separated, once they are held to
one for each missing path and folder, in order.

    hostile_tree.py PROGRAM
"""
import os
import random
import subprocess
import sys

NAME_MAX = 255
pieces = [b" ", b"\n", b'"', b"'", b"$", b"$HOME", b"*", b"?", b"\\", b"`",
          b";", b"|", b"&", b"(", b")", b"{", b"}", b"[", b"]", b"<", b">",
          b"!", b"#", b"~", b"%", b"\t", b"\xff", b"\xfe\x80", b"\xc3\x28",
          "данные".encode(), b"-", b"--", b"plain", b"x"]
rng = random.Random(34)


def name(i, long=False):
    parts = [b"-" if rng.random() < 0.2 else b""]
    while sum(map(len, parts)) < (240 if long else rng.randint(1, 40)):
        parts.append(rng.choice(pieces))
    # The number last and unique: no name is another's start.
    end = b".%d" % i
    return b"".join(parts)[:NAME_MAX - len(end)] + end


def text(i, n):
    body = bytes(rng.choice(b" $*'\"\\`-~\t\xff\xfe\x80azAZ09") for _ in range(rng.randint(0, 30)))
    return b"file %d line %d %s" % (i, n, body)


folders = [b""] + [b"d%d %s" % (i, name(1000 + i)) for i in range(12)]
for f in folders[1:]:
    os.mkdir(f)
paths = []
for i in range(3000):
    path = os.path.join(rng.choice(folders), name(i, long=i % 50 == 0))
    data = b"junk"
    for n in range(rng.randint(0, 3)):
        data += b"@(#)" + text(i, n) + rng.choice([b"\0", b"\n", b"\r"]) + b"x" * rng.randint(0, 9)
    if i % 500 == 0:  # a line longer than PIPE_BUF
        data += b"@(#)" + b"long %d " % i + b"y" * 10000 + b"\n"
    with open(path, "wb") as f:
        f.write(data)
    paths.append(path)
unopenable = [os.path.join(rng.choice(folders), b"missing " + name(5000 + i)) for i in range(60)]
unopenable += [os.path.join(f, b"") if i % 2 else f for i, f in enumerate(folders[1:])]
unopenable += [b"-missing.%d" % i for i in range(5)]
for u in unopenable:
    paths.insert(rng.randrange(len(paths) + 1), u)
with open("paths", "wb") as f:
    f.write(b"".join(p + b"\0" for p in paths))

r = subprocess.run([sys.argv[1]] + paths, capture_output=True)
order = [p for p in paths if p in set(unopenable)]
diagnostics = [b"could not open " + p + b"\n" for p in order]
if r.returncode != 0 or r.stderr != b"".join(diagnostics):
    sys.exit("the local run: status %d, not one diagnostic for each missing path and folder" % r.returncode)
with open("local.out", "wb") as f:
    f.write(r.stdout)
with open("local.err", "wb") as f:
    f.write(b"".join(d + b"\0" for d in diagnostics))
print("%d paths, %d of them missing or folders; one local run: %d lines"
      % (len(paths), len(unopenable), r.stdout.count(b"\n")))
