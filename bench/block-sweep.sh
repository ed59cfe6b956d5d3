#!/bin/bash
# Sweeps the read block size on the programs corpus: idscan built with each
# size, against the 256 KiB read floor, all in one interleaved run, and
# writes the table to docs/block-size.md with the processor's model.
#   bench/block-sweep.sh [ROUNDS]     (default 5 rounds of 3 runs each)
# Needs hyperfine; run bench/make-corpora.sh (or bench/run.sh) first.
set -euo pipefail
cd "$(dirname "$0")"
rounds=${1:-5}
sizes="64 128 256 512 1024"
mkdir -p out
g++ -O2 -std=c++17 -o out/read_floor read_floor.cc
commands=(-n floor "out/read_floor corpus/programs > out/floor.out")
for kib in $sizes; do
  build=../build/sweep-$kib
  cmake -S .. -B "$build" -DCMAKE_BUILD_TYPE=Release \
    "-DIDSCAN_BLOCK_SIZE=$((kib * 1024))" >/dev/null
  cmake --build "$build" --target idscan -j "$(nproc)" >/dev/null
  commands+=(-n "$kib" "$build/idscan corpus/programs > out/idscan.out")
done
for round in $(seq "$rounds"); do
  hyperfine -w 1 -r 3 --export-json "out/sweep.$round.json" "${commands[@]}" >/dev/null
done

python3 - "$rounds" $sizes <<'PY' | tee ../docs/block-size.md
import json, statistics, subprocess, sys
rounds, sizes = int(sys.argv[1]), sys.argv[2:]
cpu = subprocess.run(['sh', '-c', "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"],
                     capture_output=True, text=True).stdout.strip()
ratios = {s: [] for s in sizes}
floor = []
for r in range(1, rounds + 1):
    res = {x['command']: x['median'] for x in json.load(open('out/sweep.%d.json' % r))['results']}
    floor.append(res['floor'])
    for s in sizes:
        ratios[s].append(res[s] / res['floor'])
print('# Read block size\n')
print('Made by `bench/block-sweep.sh` on %s (%s): idscan built with each block '
      'size on the 1 GiB programs corpus, against the read floor in 256 KiB '
      'blocks (median %.0f ms), %d interleaved rounds of 3 runs.\n'
      % (subprocess.run(['date', '+%Y-%m-%d'], capture_output=True, text=True).stdout.strip(),
         cpu, statistics.median(floor) * 1000, rounds))
print('| block | idscan / floor (median) | lowest | highest |')
print('|---|---|---|---|')
for s in sizes:
    print('| %s KiB | %.2f | %.2f | %.2f |' % (s, statistics.median(ratios[s]), min(ratios[s]), max(ratios[s])))
PY
