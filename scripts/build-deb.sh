#!/bin/bash
# Builds the Debian package from a copy of the source in build/deb (so that
# dpkg-buildpackage writes beside it, inside the project) and holds it to
# lintian: any error or warning fails.
#   scripts/build-deb.sh      -> build/deb/idscan_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/deb
rm -rf "$out"
mkdir -p "$out/idscan"
tar --exclude=./build --exclude=./.git --exclude=./bench/corpus \
  --exclude=./bench/out -cf - . | tar -xf - -C "$out/idscan"
(cd "$out/idscan" && dpkg-buildpackage -us -uc -b)
lintian --fail-on error,warning --info "$out"/idscan_*.changes
ls "$out"/*.deb
