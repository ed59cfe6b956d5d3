#!/bin/bash
# Benchmarks idscan against the read floor and grep on each corpus and
# writes the table to docs/benchmarks.md.
#   bench/run.sh [ROUNDS]     (default 5 rounds of 3 runs per command)
# Needs hyperfine, valgrind and GNU time (apt-get install hyperfine valgrind
# time). Times are medians over a warm page cache; every command writes to a
# real file, since GNU grep stops at the first match when writing to
# /dev/null.
set -euo pipefail
cd "$(dirname "$0")"
rounds=${1:-5}
export LC_ALL=C

cmake --preset release -S .. >/dev/null
cmake --build ../build/release -j "$(nproc)" >/dev/null
./make-corpora.sh >/dev/null
g++ -O2 -std=c++17 -I../src -o out/read_floor read_floor.cc
g++ -O3 -std=c++17 -I../src -o out/touch_floor touch_floor.cc
idscan=$(realpath ../build/release/idscan)

corpora="programs random at-dense marker-dense long-text"
for corpus in $corpora; do
  file=corpus/$corpus
  echo "== $corpus" >&2
  for round in $(seq "$rounds"); do
    hyperfine -i -w 1 -r 3 --export-json "out/$corpus.$round.json" \
      -n idscan "$idscan $file > out/idscan.out" \
      -n floor "out/read_floor $file > out/floor.out" \
      -n touch "out/touch_floor $file > out/touch.out" \
      -n grep-c "grep -a -c -F '@(#)' $file > out/grep-c.out" \
      -n grep-o "grep -a -o -P '@\\(#\\)\\K[^\\x00\\n\\r]*' $file > out/grep-o.out" \
      >/dev/null
  done
  # Peak resident memory, in KiB.
  /usr/bin/time -f %M -o "out/$corpus.rss" "$idscan" "$file" >out/idscan.out
  # Instructions per input byte, on the first 32 MiB.
  head -c 32M "$file" >out/slice
  valgrind --tool=callgrind --callgrind-out-file=out/callgrind.out \
    "$idscan" out/slice >out/slice.out 2>out/callgrind.log
  grep -o 'Collected : [0-9]*' out/callgrind.log | grep -o '[0-9]*' >"out/$corpus.ir"
done

/usr/bin/time -f %M -o out/long-text-512.rss "$idscan" corpus/long-text-512 >out/idscan.out
# Written whole: a tab, every byte after the marker, a line end.
stat -c %s out/idscan.out >out/long-text-512.size

python3 - "$rounds" $corpora <<'PY' | tee ../docs/benchmarks.md
import json, os, statistics, subprocess, sys

rounds = int(sys.argv[1])
corpora = sys.argv[2:]
targets = {  # idscan/floor at most, grep/idscan at least (which grep), MiB
    'programs': (1.15, 'grep-c', 2.5, 4),
    'random': (1.5, 'grep-c', 1.5, 4),
    'at-dense': (2.5, 'grep-c', 1.0, 4),
    'marker-dense': (None, 'grep-o', 4.0, 4),
    'long-text': (None, 'grep-o', 10.0, 4),
}
names = {
    'programs': "real programs and libraries, 1 GiB",
    'random': "random bytes, 256 MiB",
    'at-dense': "'@'-dense text, 256 MiB",
    'marker-dense': "marker-dense lines, 256 MiB",
    'long-text': "one 256 MiB text",
}

def mark(ok):
    return 'met' if ok else '**missed**'

cpu = subprocess.run(['sh', '-c', "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"],
                     capture_output=True, text=True).stdout.strip()
print('# Benchmarks\n')
print('Made by `bench/run.sh` on %s, %d cores (%s). Medians over %d rounds of '
      '3 runs each, warm page cache, every command writing to a file. '
      '`floor` reads the file in the same block size and does nothing else; '
      '`touch` reads it the same way and loads every byte once, the least a scanner must do; '
      '`grep -c` is `grep -a -c -F \'@(#)\'`; `grep -o` is '
      '`grep -a -o -P \'@\\(#\\)\\K[^\\x00\\n\\r]*\'`, both with LC_ALL=C.\n'
      % (subprocess.run(['date', '+%Y-%m-%d'], capture_output=True, text=True).stdout.strip(),
         os.cpu_count(), cpu, rounds))
print('| corpus | idscan | floor | touch | grep -c | grep -o | idscan / floor | idscan / touch | grep / idscan | peak memory | instructions per byte |')
print('|---|---|---|---|---|---|---|---|---|---|---|')
for corpus in corpora:
    ratios_floor, ratios_touch, ratios_grep, times = [], [], [], {}
    floor_max, which, grep_min, mem_max = targets[corpus]
    for r in range(1, rounds + 1):
        res = {x['command']: x['median'] for x in
               json.load(open('out/%s.%d.json' % (corpus, r)))['results']}
        for k, v in res.items():
            times.setdefault(k, []).append(v)
        ratios_floor.append(res['idscan'] / res['floor'])
        ratios_touch.append(res['idscan'] / res['touch'])
        ratios_grep.append(res[which] / res['idscan'])
    t = {k: statistics.median(v) * 1000 for k, v in times.items()}
    rf, rg = statistics.median(ratios_floor), statistics.median(ratios_grep)
    rss = int(open('out/%s.rss' % corpus).read()) / 1024
    ir = int(open('out/%s.ir' % corpus).read()) / (32 << 20)
    floor_cell = '%.2f' % rf + ('' if floor_max is None else ' (at most %.2f: %s)' % (floor_max, mark(rf <= floor_max)))
    grep_cell = '%s %.2f (at least %.1f: %s)' % (which, rg, grep_min, mark(rg >= grep_min))
    mem_cell = '%.1f MiB (at most %d: %s)' % (rss, mem_max, mark(rss <= mem_max))
    print('| %s | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %s | %.2f | %s | %s | %.3f |' % (
        names[corpus], t['idscan'], t['floor'], t['touch'], t['grep-c'], t['grep-o'],
        floor_cell, statistics.median(ratios_touch), grep_cell, mem_cell, ir))
size = int(open('out/long-text-512.size').read())
print('\nA single 512 MiB text with no terminator: peak memory %.1f MiB; '
      'written %s (%d bytes out).' %
      (int(open('out/long-text-512.rss').read()) / 1024,
       'whole' if size == (512 << 20) - 4 + 2 else '**not whole**', size))
print('\n`idscan / touch` near 1 means the scan costs no more than loading '
      'each freshly read byte once; the rest of the gap to the read floor is '
      'the memory hierarchy\'s, not the search\'s. On the two long-output '
      'corpora, writing the output file dominates: `cat` of the 256 MiB text '
      'to a file takes about as long as idscan.')
print('\nPeak memory is the maximum resident set of the whole process '
      '(GNU time). Instructions per byte are counted by callgrind over the '
      'first 32 MiB of each corpus, start-up included.')
PY
