#!/bin/bash
# The 32-bit wine set-up takes its mirror from the Debian archive that apt
# reads, whatever else the sources list: here a local file: repository in
# a .list file ahead of everything, a vendor's source, and the deb822
# sources with the security archive first.
#   wine32-mirror.sh WINE32_SH
# The made-up sources take their host from this machine's own apt
# configuration (its first source over http(s)), so that none is named
# here; the others are variations of it.
set -u
wine32=$1
archive=$(apt-get indextargets --no-release-info --format '$(REPO_URI)' \
  2>/dev/null | grep -m1 -E '^https?://' | sed 's:/$::')
[ -n "$archive" ] || { echo "FAIL this machine's apt lists no source over http(s)"; exit 1; }
apt=$(mktemp -d)
trap 'rm -rf "$apt"' EXIT
mkdir -p "$apt/sources.list.d"
printf 'deb [trusted=yes] file:/srv/local-repo ./\n' >"$apt/sources.list.d/00local.list"
printf 'deb %s-vendor stable main\n' "$archive" >"$apt/sources.list.d/vendor.list"
cat >"$apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: $archive-security
Suites: testname-security
Components: main

Types: deb
URIs: $archive
Suites: testname testname-updates
Components: main contrib
SOURCES
failures=0
check() {
  if [ "$1" = "$2" ]; then
    echo "ok   $3"
  else
    echo "FAIL $3: '$1', not '$2'"
    failures=$((failures + 1))
  fi
}
check "$(bash "$wine32" --mirror "$apt" testname)" "$archive" \
  "the release's own archive, not a local, vendor or security source"
check "$(IDSCAN_WINE32_MIRROR="$archive-other" bash "$wine32" --mirror "$apt" testname)" \
  "$archive-other" "the environment names another"
[ $failures = 0 ]
