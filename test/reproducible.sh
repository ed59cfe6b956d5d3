#!/bin/bash
# A build is reproducible: the same sources built twice, in two folders,
# give the same program, byte for byte.
#   reproducible.sh SOURCE PRESET...
set -u
source=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for preset in "$@"; do
  for n in 1 2; do
    cmake -S "$source" -B "$work/$n/$preset" --preset "$preset" >"$work/log" 2>&1 &&
      cmake --build "$work/$n/$preset" --target idscan >>"$work/log" 2>&1 ||
      { cat "$work/log"; exit 1; }
  done
  program=idscan
  [ -f "$work/1/$preset/idscan.exe" ] && program=idscan.exe
  if cmp "$work/1/$preset/$program" "$work/2/$preset/$program"; then
    echo "ok   $preset"
  else
    echo "FAIL $preset: two builds differ"
    failures=$((failures + 1))
  fi
done
[ $failures = 0 ]
