#!/bin/bash
# Benchmarks idscan against the floors (read; read and write; open, read
# and close for small files), beside cat, grep and ripgrep, on each corpus;
# then the dense scan against the searches over a sweep of line lengths
# (dense_sweep.cc), and the README's one-machine recipes over /usr
# (recipe.sh). Writes the tables to docs/benchmarks.md.
#   bench/run.sh [ROUNDS [RUNS]]     (default 5 rounds of 5 runs per command)
#   BEFORE=path/to/old/idscan bench/run.sh ...   also compares the build
#                                    with that one (compare.py)
# Needs hyperfine, valgrind, strace, GNU time, ripgrep and GNU parallel
# (apt-get install hyperfine valgrind strace time ripgrep parallel). Times are medians over a warm page cache, the
# commands of a round interleaved and their order turned by one each round,
# so that none always runs in the wake of cat's written gigabyte; every
# command writes to a real file, since GNU grep stops at the first match
# when writing to /dev/null.
set -euo pipefail
cd "$(dirname "$0")"
. ./rounds.sh
rounds=${1:-5}
runs=${2:-5}
export LC_ALL=C

cmake --preset release -S .. >/dev/null
cmake --build ../build/release -j "$(nproc)" --target idscan dense_sweep >/dev/null
./make-corpora.sh >/dev/null
g++ -O2 -std=c++17 -o out/read_floor read_floor.cc
g++ -O3 -std=c++17 -o out/touch_floor touch_floor.cc
g++ -O2 -std=c++17 -I ../build/release/generated -o out/copy_floor copy_floor.cc
idscan=$(realpath ../build/release/idscan)
../build/release/dense_sweep >out/dense_sweep.md

corpora="programs small random at-dense marker-dense long-text"
for corpus in $corpora; do
  if [ "$corpus" = small ]; then
    file='corpus/small/*'
  else
    file=corpus/$corpus
  fi
  echo "== $corpus" >&2
  commands=(
    "idscan" "$idscan $file > out/idscan.out"
    "floor" "out/read_floor $file > out/floor.out"
    "touch" "out/touch_floor $file > out/touch.out"
    "cat" "cat $file > out/cat.out"
    "grep-c" "grep -a -c -F '@(#)' $file > out/grep-c.out"
    "grep-o" "grep -a -o -P '@\\(#\\)\\K[^\\x00\\n\\r]*' $file > out/grep-o.out"
    "rg-c" "rg -a -c -F '@(#)' $file > out/rg-c.out"
  )
  rounds_of "$rounds" "$runs" "out/$corpus" "${commands[@]}"
  # Peak resident memory, in KiB: of idscan itself, not of a shell that
  # expands the small files' glob.
  # shellcheck disable=SC2086
  /usr/bin/time -f %M -o "out/$corpus.rss" "$idscan" $file >out/idscan.out
  # Instructions per input byte, on the first 32 MiB.
  if [ "$corpus" = small ]; then
    continue
  fi
  head -c 32M "$file" >out/slice
  valgrind --tool=callgrind --callgrind-out-file=out/callgrind.out \
    "$idscan" out/slice >out/slice.out 2>out/callgrind.log
  grep -o 'Collected : [0-9]*' out/callgrind.log | grep -o '[0-9]*' >"out/$corpus.ir"
  grep -c '' out/slice.out >"out/$corpus.lines" || true
done

# Output about as large as the input: idscan against the read-and-write
# floor (copy_floor.cc) and cat, into a file and into a pipe that cat
# empties into /dev/null, in the same rounds. Each writes over a file of
# its own without truncating it: freeing the last run's 256 MiB and
# writing them back would be charged to whichever command came next.
copied="marker-dense long-text"
for corpus in $copied; do
  for into in file pipe; do
    echo "== $corpus into a $into" >&2
    commands=()
    for name in idscan copy cat; do
      case $name in
      idscan) command="$idscan corpus/$corpus" ;;
      copy) command="out/copy_floor corpus/$corpus" ;;
      cat) command="cat corpus/$corpus" ;;
      esac
      if [ $into = file ]; then
        commands+=("$name" "$command 1<> out/$name.out")
      else
        commands+=("$name" "$command | cat >/dev/null")
      fi
    done
    for round in $(seq "$rounds"); do
      args=()
      for i in 0 1 2; do
        j=$(((i + round - 1) % 3))
        args+=(-n "${commands[2 * j]}" "${commands[2 * j + 1]}")
      done
      hyperfine -w 1 -r "$runs" --export-json "out/copy-$corpus-$into.$round.json" \
        "${args[@]}" >/dev/null
    done
  done
done

# System calls per small file: 1000 files against none.
out=$(pwd)/out  # corpus may be a link to another folder
(cd corpus/small && strace -f -c -o "$out/strace-none.txt" "$idscan" >/dev/null &&
  strace -f -c -o "$out/strace-1000.txt" "$idscan" $(ls | head -1000) >/dev/null)
for n in none 1000; do
  awk '$NF == "total" {print $4}' "out/strace-$n.txt" >"out/strace-$n.calls"
done

/usr/bin/time -f %M -o out/long-text-512.rss "$idscan" corpus/long-text-512 >out/idscan.out
# Written whole: a tab, every byte after the marker, a line end.
stat -c %s out/idscan.out >out/long-text-512.size

# The instructions per byte on each processor are insns.sh's, which takes
# its own time: that section, at the end of the page, is kept as it stands,
# with package.sh's after it.
insns_section='## Instructions per byte on each Linux processor'
sed -n "/^$insns_section/,\$p" ../docs/benchmarks.md >out/insns-section.md
python3 - "$rounds" "$runs" "$copied" $corpora <<'PY' | tee ../docs/benchmarks.md
import json, os, statistics, subprocess, sys

rounds, runs = int(sys.argv[1]), int(sys.argv[2])
copied = sys.argv[3].split()
corpora = sys.argv[4:]
# Each corpus: idscan / the read floor at most, idscan / the read-and-write
# floor into a file at most (None: no target), peak MiB at most. A target
# is against a floor measured in the same rounds, never against a peer,
# whose speed moves with its version and the machine.
targets = {
    'programs': (1.2, None, 4),
    'small': (1.25, None, 4),
    'random': (1.5, None, 4),
    'at-dense': (2.5, None, 4),
    'marker-dense': (None, 2.0, 4),
    'long-text': (None, None, 4),
}
peers = ('grep-c', 'grep-o', 'rg-c')
names = {
    'programs': "real programs and libraries, 1 GiB",
    'small': "20,000 small files (data and headers, under 64 KiB)",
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
      '%d runs each, the commands of a round interleaved and their order turned by one each round, '
      'warm page cache, every command writing to a file. '
      'A ratio is taken within each round; its lowest and highest over the rounds follow it in brackets. '
      '`floor` reads the files in 256 KiB blocks and does nothing else; '
      '`touch` reads them the same way and loads every byte once; `cat` copies them to the output file; '
      '`grep -c` is `grep -a -c -F \'@(#)\'`; `grep -o` is '
      '`grep -a -o -P \'@\\(#\\)\\K[^\\x00\\n\\r]*\'`, both with LC_ALL=C; '
      '`rg -c` is `rg -a -c -F \'@(#)\'` (%s). '
      'For small files the read floor is the floor of opening, reading and closing each. '
      'The targets are against the floors; the peers are figures beside them. '
      'The dense scan %s.\n'
      % (subprocess.run(['date', '+%Y-%m-%d'], capture_output=True, text=True).stdout.strip(),
         len(os.sched_getaffinity(0)), cpu, rounds, runs,
         subprocess.run(['sh', '-c', 'rg --version | head -1'], capture_output=True, text=True).stdout.strip(),
         'ran' if 'runs the dense scan' in open('out/dense_sweep.md').read() else
         'did not run (this processor lacks AVX-512BW or VBMI2)'))
print('| corpus | idscan | floor | touch | cat | grep -c | grep -o | rg -c | idscan / floor | grep -c / floor | grep -o / floor | rg -c / floor | peak memory | instructions per byte |')
print('|---|---|---|---|---|---|---|---|---|---|---|---|---|---|')
per_line = None
for corpus in corpora:
    ratios = {k: [] for k in ('idscan',) + peers}
    times = {}
    floor_max, _, mem_max = targets[corpus]
    for r in range(1, rounds + 1):
        res = {x['command']: x['median'] for x in
               json.load(open('out/%s.%d.json' % (corpus, r)))['results']}
        for k, v in res.items():
            times.setdefault(k, []).append(v)
        for k in ratios:
            ratios[k].append(res[k] / res['floor'])
    t = {k: statistics.median(v) * 1000 for k, v in times.items()}
    r = {k: statistics.median(v) for k, v in ratios.items()}
    def cell(kind, most=None):
        text = '%.2f [%.2f–%.2f]' % (r[kind], min(ratios[kind]), max(ratios[kind]))
        if most is not None:
            text += ' (at most %.2f: %s)' % (most, mark(r[kind] <= most))
        return text
    rss = int(open('out/%s.rss' % corpus).read()) / 1024
    if os.path.exists('out/%s.ir' % corpus):
        ir = int(open('out/%s.ir' % corpus).read())
        ir_cell = '%.3f' % (ir / (32 << 20))
        if corpus == 'marker-dense':
            per_line = ir / int(open('out/%s.lines' % corpus).read())
    else:
        ir_cell = '-'
    mem_cell = '%.1f MiB (at most %d: %s)' % (rss, mem_max, mark(rss <= mem_max))
    print('| %s | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %s | %s | %s | %s | %s | %s |' % (
        names[corpus], t['idscan'], t['floor'], t['touch'], t['cat'], t['grep-c'], t['grep-o'],
        t['rg-c'], cell('idscan', floor_max), cell('grep-c'), cell('grep-o'), cell('rg-c'),
        mem_cell, ir_cell))
print('\nOutput about as large as the input, against the read-and-write floor '
      '(`copy`: 512 KiB blocks read and written as they stand) and `cat`, '
      'into a file (written over, not truncated) and into a pipe that `cat` empties into /dev/null; '
      'medians and ratios as above.\n')
print('| corpus | into | idscan | copy | cat | idscan / copy | idscan / cat |')
print('|---|---|---|---|---|---|---|')
for corpus in copied:
    for into in ('file', 'pipe'):
        times, ratios = {}, {'copy': [], 'cat': []}
        for r in range(1, rounds + 1):
            res = {x['command']: x['median'] for x in
                   json.load(open('out/copy-%s-%s.%d.json' % (corpus, into, r)))['results']}
            for k, v in res.items():
                times.setdefault(k, []).append(v)
            for k in ratios:
                ratios[k].append(res['idscan'] / res[k])
        t = {k: statistics.median(v) * 1000 for k, v in times.items()}
        cells = ['%.2f [%.2f–%.2f]' % (statistics.median(v), min(v), max(v))
                 for v in ratios.values()]
        copy_max = targets[corpus][1]
        if into == 'file' and copy_max is not None:
            cells[0] += ' (at most %.2f: %s)' % (
                copy_max, mark(statistics.median(ratios['copy']) <= copy_max))
        print('| %s | %s | %.0f ms | %.0f ms | %.0f ms | %s | %s |' % (
            names[corpus], into, t['idscan'], t['copy'], t['cat'], *cells))
size = int(open('out/long-text-512.size').read())
calls = (int(open('out/strace-1000.calls').read()) - int(open('out/strace-none.calls').read())) / 1000
print('\nSystem calls per small file: %.2f (strace -c over 1000 of them, less a run with no file); '
      'the floor needs 4: open, a read, the read that returns nothing, close.' % calls)
if per_line:
    print('\nInstructions per report line on the marker-dense corpus (callgrind, 10-byte lines, start-up included): %.1f.' % per_line)
print('\nA single 512 MiB text with no terminator: peak memory %.1f MiB; '
      'written %s (%d bytes out).' %
      (int(open('out/long-text-512.rss').read()) / 1024,
       'whole' if size == (512 << 20) - 4 + 2 else '**not whole**', size))
print('\nPeak memory is the maximum resident set of idscan\'s process '
      '(GNU time), started with the paths themselves. Instructions per byte are counted by callgrind over the '
      'first 32 MiB of each corpus, start-up included.')
PY

{
  printf '\n## The dense scan against the searches\n\n'
  printf 'Made by `bench/dense_sweep` in the same run: the scan core alone, in the one program, '
  printf 'over 64 MiB of lines of each length (marker and line end included) held in memory, '
  printf 'in 512 KiB blocks, its output dropped; 11 rounds, the two ways interleaved and their order turned each round; '
  printf 'medians, and the median ratio within a round with its lowest and highest. '
  printf 'A machine without AVX-512BW and VBMI2 shows the searches side only.\n\n'
  cat out/dense_sweep.md
  printf '\n## The one-machine recipes\n\n'
  printf 'Made by `bench/recipe.sh` in the same run.\n\n'
  bash recipe.sh /usr "$(nproc)" "$rounds"
} | tee -a ../docs/benchmarks.md

if [ -n "${BEFORE:-}" ]; then
  {
    printf '\n## Before and after\n\n'
    printf 'The build measured above (after) against %s (before), by `bench/compare.py`: ' "$(basename "$BEFORE")"
    printf '11 rounds, the four commands of a round interleaved and their order turned by one each round; '
    printf 'medians, and the median ratio within a round with its lowest and highest. '
    printf 'Files are written over, not truncated.\n\n'
    python3 compare.py "$BEFORE" "$idscan" 11
  } | tee -a ../docs/benchmarks.md
fi

if [ -s out/insns-section.md ]; then
  { printf '\n'; cat out/insns-section.md; } >>../docs/benchmarks.md
fi
