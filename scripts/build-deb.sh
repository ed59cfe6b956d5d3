#!/bin/bash
# Builds the Debian source package and the package for this machine in
# OUT, and holds them to lintian: any error or warning fails. The source
# package is the source release (ORIG, else one made here from this tree),
# its orig tarball as it stands, with this tree's debian/ (the committed
# one where there is git) as its debian tarball.
#   scripts/build-deb.sh [OUT [ORIG]]   (build/deb by default)
#   -> OUT/idscan_VERSION-REVISION.dsc, its orig and debian tarballs, and
#      OUT/idscan_VERSION-REVISION_ARCH.deb
# Its times are those of the release (scripts/source-date.sh, which
# debian/rules reads from the source release's file SOURCE_DATE_EPOCH),
# not debian/changelog's, so that this .deb is the one in the release.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
out=$(realpath -m "${1:-build/deb}")
orig=${2:+$(realpath "$2")}
version=$(bash scripts/version.sh)
SOURCE_DATE_EPOCH=$(bash scripts/source-date.sh)
export SOURCE_DATE_EPOCH
[ -d debian ] || {
  echo "no debian/ here: a source release has none; the Debian source" \
    "package (dpkg-source -x idscan_$version-*.dsc) carries it" >&2
  exit 1
}
rm -rf "$out"
mkdir -p "$out"
if [ -n "$orig" ]; then
  cp "$orig" "$out/idscan_$version.orig.tar.gz"
else
  bash scripts/source-release.sh "$out"
  mv "$out/idscan-$version.tar.gz" "$out/idscan_$version.orig.tar.gz"
fi
tar -xzf "$out/idscan_$version.orig.tar.gz" -C "$out"
tree=$out/idscan-$version
if [ -e .git ]; then
  git archive --format=tar HEAD debian | tar -xf - -C "$tree"
else
  cp -r debian "$tree/"
fi
# The debian tarball the same whoever packs it, whatever their umask.
chmod -R u=rwX,go=rX "$tree/debian"
find "$tree/debian" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$tree" && dpkg-buildpackage -us -uc)
lintian --pedantic --fail-on error,warning --info "$out"/idscan_*.changes
ls "$out"/*.dsc "$out"/*.deb
