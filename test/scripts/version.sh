#!/bin/bash
# The version has one source, the build's; everything that states it must
# agree, and the program run on itself lists exactly its own string.
#   version.sh PROGRAM VERSION SOURCE_DIR
# IDSCAN_LAUNCHER runs the program through an emulator; IDSCAN_EOL=crlf
# expects Windows line ends.
set -u
prog=$1 version=$2 src=$3
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

want=$(printf '\tidscan %s' "$version")
[ "${IDSCAN_EOL:-lf}" = crlf ] && want="$want"$'\r'
# (At most a few KiB of it: a program that writes for ever fails here.)
got=$(${IDSCAN_LAUNCHER:-} "$prog" "$prog" | head -c 4096; echo x)
[ "$got" = "$want"$'\n'x ] || fail "the program lists: $(printf %q "${got%x}")"

# The Debian version is the upstream one and a revision of Debian's own.
changelog=$(sed -n '1s/^idscan (\([^)]*\)).*/\1/p' "$src/debian/changelog")
[ "${changelog%-*}" = "$version" ] && [ "${changelog%-*}" != "$changelog" ] ||
  fail "debian/changelog says $changelog"
grep -qx "Version: *$version" "$src/rpm/idscan.spec" || fail "rpm/idscan.spec states another version"
grep -qx "## $version" "$src/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"
grep -q "^\.TH IDSCAN 1 [^ ]* \"idscan $version\"" "$src/src/idscan.1" ||
  fail "the man page states another version"

echo "$failures failed"
[ $failures = 0 ]
