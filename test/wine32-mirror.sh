#!/bin/bash
# The 32-bit wine set-up takes its mirror from the Debian archive that apt
# reads, whatever else the sources list: here a local file: repository in
# a .list file ahead of everything, a vendor's source, and the deb822
# sources with the security archive first.
#   wine32-mirror.sh WINE32_SH
set -u
wine32=$1
apt=$(mktemp -d)
trap 'rm -rf "$apt"' EXIT
mkdir -p "$apt/sources.list.d"
printf 'deb [trusted=yes] file:/srv/local-repo ./\n' >"$apt/sources.list.d/00local.list"
printf 'deb http://vendor.example/apt stable main\n' >"$apt/sources.list.d/vendor.list"
cat >"$apt/sources.list.d/debian.sources" <<'SOURCES'
Types: deb
URIs: http://mirror.example/debian-security
Suites: testname-security
Components: main

Types: deb
URIs: http://mirror.example/debian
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
check "$(bash "$wine32" --mirror "$apt" testname)" http://mirror.example/debian \
  "the release's own archive, not a local, vendor or security source"
check "$(IDSCAN_WINE32_MIRROR=http://other.example/debian bash "$wine32" --mirror "$apt" testname)" \
  http://other.example/debian "the environment names another"
[ $failures = 0 ]
