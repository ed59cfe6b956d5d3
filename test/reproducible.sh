#!/bin/bash
# A build is reproducible: the same sources built twice, in two folders,
# give the same program, byte for byte; for the Windows presets the same
# zip too; and, with "deb", two builds of the Debian package give the same
# .deb files.
#   reproducible.sh SOURCE PRESET... [deb]
set -u
source=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
same() {  # WHAT FILE1 FILE2
  if cmp "$2" "$3"; then
    echo "ok   $1"
  else
    echo "FAIL $1: two builds differ"
    failures=$((failures + 1))
  fi
}
for preset in "$@"; do
  if [ "$preset" = deb ]; then
    for n in 1 2; do
      bash "$source/scripts/build-deb.sh" "$work/$n/deb" >"$work/log" 2>&1 ||
        { cat "$work/log"; exit 1; }
    done
    for deb in "$work"/1/deb/*.deb; do
      same "$(basename "$deb")" "$deb" "$work/2/deb/$(basename "$deb")"
    done
    continue
  fi
  for n in 1 2; do
    cmake -S "$source" -B "$work/$n/$preset" --preset "$preset" >"$work/log" 2>&1 &&
      cmake --build "$work/$n/$preset" --target idscan >>"$work/log" 2>&1 ||
      { cat "$work/log"; exit 1; }
    if [ -f "$work/$n/$preset/idscan.exe" ]; then
      (cd "$work/$n/$preset" && cpack) >>"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    fi
  done
  if [ -f "$work/1/$preset/idscan.exe" ]; then
    same "$preset" "$work/1/$preset/idscan.exe" "$work/2/$preset/idscan.exe"
    for zip in "$work/1/$preset"/*.zip; do
      same "$preset $(basename "$zip")" "$zip" "$work/2/$preset/$(basename "$zip")"
    done
  else
    same "$preset" "$work/1/$preset/idscan" "$work/2/$preset/idscan"
  fi
done
[ $failures = 0 ]
