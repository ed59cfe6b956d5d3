#!/usr/bin/env python3
"""Compares two idscan builds, before and after a change, on each corpus.

  bench/compare.py BEFORE AFTER [ROUNDS]     (default 11 rounds)

Each round runs, in an order turned by one each round: BEFORE, AFTER, the
read floor (where the output is small) or the read-and-write floor (where
it is about as large as the input), and cat. Prints each command's median
time, and the median over the rounds of AFTER / BEFORE and of AFTER
against the floor and cat, with their lowest and highest. Needs the
corpora (make-corpora.sh) and the floors built into out/ (run.sh builds
them); run it on an idle machine with a warm page cache.
"""
import os
import statistics
import subprocess
import sys
import time

before, after = (os.path.abspath(p) for p in sys.argv[1:3])
os.chdir(os.path.dirname(os.path.abspath(__file__)))
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 11

# (corpus, where the output goes, the floor to hold it to)
rows = [
    ('programs', 'file', 'read'),
    ('small', 'file', 'read'),
    ('random', 'file', 'read'),
    ('at-dense', 'file', 'read'),
    ('marker-dense', 'file', 'copy'),
    ('marker-dense', 'pipe', 'copy'),
    ('long-text', 'file', 'copy'),
    ('long-text', 'pipe', 'copy'),
]


# Each command writes over a file of its own, which is not truncated:
# freeing the last run's gigabyte and writing it back to disk would be
# charged to whichever command came next, and swamp what is measured.
def command(name, program, paths, into):
    if into == 'file':
        return '%s %s 1<> out/compare-%s.out' % (program, paths, name)
    return '%s %s | cat > /dev/null' % (program, paths)


def timed(line):
    start = time.perf_counter()
    subprocess.run(line, shell=True, check=False)
    return time.perf_counter() - start


print('| corpus | into | before | after | floor | cat | after / before | after / floor | after / cat |')
print('|---|---|---|---|---|---|---|---|---|')
for corpus, into, floor in rows:
    paths = 'corpus/small/*' if corpus == 'small' else 'corpus/' + corpus
    commands = {
        'before': command('before', before, paths, into),
        'after': command('after', after, paths, into),
        'floor': command('floor', 'out/%s_floor' % floor, paths, into),
        'cat': command('cat', 'cat', paths, into),
    }
    names = list(commands)
    for name in names:  # warm the cache and the binaries
        timed(commands[name])
    times = {name: [] for name in names}
    for r in range(rounds):
        for i in range(len(names)):
            name = names[(i + r) % len(names)]
            times[name].append(timed(commands[name]))

    def ratio(of, to):
        pairs = [a / b for a, b in zip(times[of], times[to])]
        return '%.3f [%.2f–%.2f]' % (statistics.median(pairs), min(pairs), max(pairs))

    ms = {name: statistics.median(t) * 1000 for name, t in times.items()}
    print('| %s | %s | %.0f ms | %.0f ms | %.0f ms (%s) | %.0f ms | %s | %s | %s |' % (
        corpus, into, ms['before'], ms['after'], ms['floor'], floor, ms['cat'],
        ratio('after', 'before'), ratio('after', 'floor'), ratio('after', 'cat')))
    sys.stdout.flush()
