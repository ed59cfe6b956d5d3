#!/bin/bash
# Builds the Debian package from a copy of the source in build/deb (so that
# dpkg-buildpackage writes beside it, inside the project) and holds it to
# lintian: any error or warning fails.
#   scripts/build-deb.sh [OUT]   -> OUT/idscan_<version>_<arch>.deb
# (OUT: build/deb by default). dpkg takes the package's times from
# debian/changelog, so two builds of the same sources give the same .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/deb}
rm -rf "$out"
mkdir -p "$out/idscan"
tar --exclude=./build --exclude=./.git --exclude=./bench/corpus \
  --exclude=./bench/out --exclude=./dist -cf - . | tar -xf - -C "$out/idscan"
(cd "$out/idscan" && dpkg-buildpackage -us -uc -b)
lintian --fail-on error,warning --info "$out"/idscan_*.changes
ls "$out"/*.deb
