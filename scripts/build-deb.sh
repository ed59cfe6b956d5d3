#!/bin/bash
# Builds the Debian source package and the package for this machine from
# the source release, the orig tarball of a 3.0 (quilt) package, in OUT,
# and holds them to lintian: any error or warning fails.
#   scripts/build-deb.sh [OUT]   (build/deb by default)
#   -> OUT/idscan_VERSION-REVISION.dsc and OUT/idscan_VERSION-REVISION_ARCH.deb
# Its times are those of the release (scripts/source-date.sh), not
# debian/changelog's, so that this .deb is the one in the release.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
out=$(realpath -m "${1:-build/deb}")
version=$(bash scripts/version.sh)
SOURCE_DATE_EPOCH=$(bash scripts/source-date.sh)
export SOURCE_DATE_EPOCH
rm -rf "$out"
bash scripts/source-release.sh "$out"
mv "$out/idscan-$version.tar.gz" "$out/idscan_$version.orig.tar.gz"
tar -xzf "$out/idscan_$version.orig.tar.gz" -C "$out"
(cd "$out/idscan-$version" && dpkg-buildpackage -us -uc)
lintian --pedantic --fail-on error,warning --info "$out"/idscan_*.changes
ls "$out"/*.dsc "$out"/*.deb
