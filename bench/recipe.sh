#!/bin/bash
# The README's one-machine recipes over a real tree, idscan beside the read
# floor run the same way, against one run per core: the tree's paths dealt
# out to one list per core, each list scanned by runs as long as a command
# line allows, the lists at once.
#   bench/recipe.sh [TREE [CORES [ROUNDS]]]   (default /usr, nproc, 5)
# Needs hyperfine and GNU parallel. The paths are listed once, so that
# every command reads the same files; the tree is read once first, so that
# the page cache is warm. Each round runs every command three times, in an
# order turned by one each round; a ratio is taken within each round.
# Prints a Markdown table.
set -euo pipefail
cd "$(dirname "$0")"
. ./rounds.sh
tree=${1:-/usr}
cores=${2:-$(nproc)}
rounds=${3:-5}
export LC_ALL=C

cmake --preset release -S .. >/dev/null
cmake --build ../build/release -j "$cores" --target idscan >/dev/null
mkdir -p out/recipe
g++ -O2 -std=c++17 -o out/read_floor read_floor.cc
idscan=$(realpath ../build/release/idscan)
floor=$(realpath out/read_floor)

find "$tree" -type f -print0 >out/recipe/paths
rm -f out/recipe/part.*
# One list per core, the paths dealt out in turn, so that each holds a
# like share of large and small files.
python3 - "$cores" <<'PY'
import sys
cores = int(sys.argv[1])
paths = open('out/recipe/paths', 'rb').read().split(b'\0')[:-1]
for i in range(cores):
    with open('out/recipe/part.%d' % i, 'wb') as f:
        f.write(b''.join(p + b'\0' for p in paths[i::cores]))
PY
files=$(tr -dc '\0' <out/recipe/paths | wc -c)
xargs -0 -a out/recipe/paths cat >/dev/null 2>&1 || true

# The largest command line a run may have, less room for the environment.
longest=$(($(getconf ARG_MAX) / 2))
commands=()
for tool in idscan floor; do
  program=${!tool}
  commands+=("$tool, one run per core"
    "for part in out/recipe/part.*; do xargs -0 -s $longest -a \$part $program & done >out/recipe/$tool.out; wait")
  commands+=("$tool, xargs -P$cores"
    "xargs -0 -P$cores -a out/recipe/paths $program >out/recipe/$tool.out")
  commands+=("$tool, parallel -X"
    "parallel -0 -X --group -j$cores -a out/recipe/paths $program >out/recipe/$tool.out")
  commands+=("$tool, xargs -n 64 -P$cores"
    "xargs -0 -n 64 -P$cores -a out/recipe/paths $program >out/recipe/$tool.out")
done
rounds_of "$rounds" 3 out/recipe/times "${commands[@]}"

python3 - "$tree" "$files" "$cores" "$rounds" <<'PY'
import json, statistics, sys
tree, files, cores, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
hows = ('one run per core', 'xargs -P%d' % cores, 'parallel -X', 'xargs -n 64 -P%d' % cores)
times, floor, one = {}, {}, {}
for r in range(1, rounds + 1):
    res = {x['command']: x['median'] for x in
           json.load(open('out/recipe/times.%d.json' % r))['results']}
    for k, v in res.items():
        times.setdefault(k, []).append(v)
    for how in hows:
        i = res['idscan, ' + how]
        floor.setdefault(how, []).append(i / res['floor, ' + how])
        one.setdefault(how, []).append(i / res['idscan, one run per core'])
print('%s (%d files), %d cores, warm page cache; %d rounds of 3 runs each, the commands '
      'of a round interleaved and their order turned by one each round; medians, and the '
      'median ratio within a round with its lowest and highest.\n' % (tree, files, cores, rounds))
print('| command | idscan | read floor | idscan / floor | idscan / one run per core |')
print('|---|---|---|---|---|')
def cell(v):
    return '%.2f [%.2f–%.2f]' % (statistics.median(v), min(v), max(v))
for how in hows:
    print('| %s | %.2f s | %.2f s | %s | %s |' % (
        how, statistics.median(times['idscan, ' + how]),
        statistics.median(times['floor, ' + how]), cell(floor[how]), cell(one[how])))
PY
