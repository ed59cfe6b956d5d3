#!/bin/bash
# The Debian package's program, built with the distribution's flags (-O2
# and its hardening, linked to the shared C library), against the
# release's static x86-64 program (the project's -O3 release build), on
# each corpus (compare.py, BEFORE the release's, AFTER the package's), and
# their instructions per byte.
# Writes its section at the end of docs/benchmarks.md, after the one that
# run.sh keeps as it stands.
#   bench/package.sh DEB RELEASE_TARBALL [ROUNDS [CPUS]]
#   (from a release's dist/: idscan_*_amd64.deb, idscan-*-Linux-x86_64.tar.gz;
#   11 rounds, pinned to processors 0,1 by default)
set -euo pipefail
deb=$(realpath "$1")
tarball=$(realpath "$2")
rounds=${3:-11}
cpus=${4:-0,1}
cd "$(dirname "$0")"
export LC_ALL=C
./make-corpora.sh >/dev/null
g++ -O2 -std=c++17 -o out/read_floor read_floor.cc
g++ -O2 -std=c++17 -o out/copy_floor copy_floor.cc
rm -rf out/package
mkdir -p out/package/deb
dpkg-deb -x "$deb" out/package/deb
tar -xzf "$tarball" -C out/package
release=$(echo out/package/idscan-*-Linux-x86_64/idscan)
package=out/package/deb/usr/bin/idscan
table=$(taskset -c "$cpus" python3 compare.py "$release" "$package" "$rounds")
# Instructions per byte, which a busy machine does not move: callgrind
# over the first 32 MiB of each corpus, start-up included, as run.sh counts.
counts='| corpus | release | package | package / release |
|---|---|---|---|'
for corpus in programs random at-dense marker-dense long-text; do
  head -c 32M "corpus/$corpus" >out/package/slice
  row="| $corpus"
  for program in "$release" "$package"; do
    valgrind --tool=callgrind --callgrind-out-file=out/package/callgrind.out \
      "$program" out/package/slice >out/package/slice.out 2>out/package/callgrind.log
    row+=" $(grep -o 'Collected : [0-9]*' out/package/callgrind.log | grep -o '[0-9]*')"
  done
  counts+=$'\n'$(awk -v b=$((32 << 20)) '{ printf "%s | %.3f | %.3f | %.3f |", $1 " " $2, $3 / b, $4 / b, $4 / $3 }' <<<"$row")
done
section='## The Debian package against the release'
{
  printf '%s\n\n' "$(sed "/^$section/,\$d" ../docs/benchmarks.md)"
  echo "$section"
  echo
  echo "Made by \`bench/package.sh\` on $(date +%F), pinned to processors $cpus" \
    "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')):" \
    "\`bench/compare.py\` with $rounds rounds, before the release's static x86-64" \
    "program ($(basename "$tarball"): the project's release build, -O3)," \
    "after the Debian package's ($(basename "$deb"): Debian's flags, -O2 with" \
    "its hardening, PIE against the shared C library); medians, and the median" \
    "ratio within a round with its lowest and highest."
  echo
  echo "$table"
  echo
  echo "Instructions per byte (callgrind, the first 32 MiB of each corpus, start-up included):"
  echo
  echo "$counts"
} >out/package/benchmarks.md
mv out/package/benchmarks.md ../docs/benchmarks.md
echo "$table"
echo "$counts"
