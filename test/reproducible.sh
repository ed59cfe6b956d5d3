#!/bin/bash
# A build is reproducible: the same sources built twice, in two folders,
# give the same program, byte for byte; for the Windows presets the same
# zip too; with "deb", two builds of the Debian package give the same
# .deb files; and with "dist", two runs of scripts/release.sh give the
# same files and SHA256SUMS, which hold what the release promises: each
# Linux program statically linked, and every file's sum.
#   reproducible.sh SOURCE PRESET... [deb] [dist]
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
# What a release holds: a tarball for each Linux processor, with a static
# program, and the Windows zips, the Debian package and their sums.
release_holds() {  # DIST
  local dist=$1 arch name listing
  for arch in x86_64 i686 aarch64 armhf s390x ppc64el riscv64; do
    name=$(cd "$dist" && echo idscan-*-"$arch"-linux.tar.gz)
    listing=$(tar -tzf "$dist/$name" | sort | tr '\n' ' ')
    [ "$listing" = "${name%.tar.gz}/ ${name%.tar.gz}/LICENSE ${name%.tar.gz}/README.md ${name%.tar.gz}/idscan ${name%.tar.gz}/idscan.1 " ] ||
      { echo "FAIL $name holds: $listing"; failures=$((failures + 1)); continue; }
    tar -xzf "$dist/$name" -C "$work" "${name%.tar.gz}/idscan"
    if file "$work/${name%.tar.gz}/idscan" | grep -q 'statically linked'; then
      echo "ok   $name: $(file -b "$work/${name%.tar.gz}/idscan" | cut -d, -f1-2), $(stat -c %s "$work/${name%.tar.gz}/idscan") bytes"
    else
      echo "FAIL $name: $(file -b "$work/${name%.tar.gz}/idscan")"
      failures=$((failures + 1))
    fi
  done
  if (cd "$dist" && ls idscan-*-i686.zip idscan-*-x86_64.zip idscan_*.deb >/dev/null &&
    sha256sum --quiet -c SHA256SUMS && [ "$(ls | wc -l)" = "$(($(wc -l <SHA256SUMS) + 1))" ]); then
    echo "ok   SHA256SUMS: $(wc -l <"$dist/SHA256SUMS") files, each as summed"
  else
    echo "FAIL SHA256SUMS: not the two zips, the package and a sum for each file"
    failures=$((failures + 1))
  fi
}

for preset in "$@"; do
  if [ "$preset" = dist ]; then
    for n in 1 2; do
      bash "$source/scripts/release.sh" "$work/$n/dist" "$work/$n/build" >"$work/log" 2>&1 ||
        { cat "$work/log"; exit 1; }
    done
    for file in "$work"/1/dist/*; do
      same "$(basename "$file")" "$file" "$work/2/dist/$(basename "$file")"
    done
    release_holds "$work/1/dist"
    continue
  fi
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
