#!/bin/bash
# Builds the source RPM and the RPMs for this machine (the program's, and
# its debugging symbols') from the source release with rpmbuild, in OUT,
# its %check running the unit tests and the end-to-end cases, and holds
# the spec and every package to rpmlint: any error or warning fails, but
# for the filters in rpm/rpmlint.toml, each with its reason; the program
# it packs must run.
# On Debian, rpm's database is empty and knows none of the build
# dependencies (--nodeps), and rpm/build-host.macros gives what a
# distribution's own rpm set-up would. rpmbuild runs as many jobs as
# CMAKE_BUILD_PARALLEL_LEVEL, where it is set.
#   scripts/build-rpm.sh [OUT]   (build/rpm by default)
#   -> OUT/SRPMS/idscan-VERSION-1.src.rpm, OUT/RPMS/ARCH/idscan-VERSION-1.ARCH.rpm
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
out=$(realpath -m "${1:-build/rpm}")
version=$(bash scripts/version.sh)
rm -rf "$out"
mkdir -p "$out/SOURCES"
bash scripts/source-release.sh "$out/SOURCES"
rpmbuild -ba --nodeps --load rpm/build-host.macros --define "_topdir $out" \
  ${CMAKE_BUILD_PARALLEL_LEVEL:+--define "_smp_ncpus_max $CMAKE_BUILD_PARALLEL_LEVEL"} \
  rpm/idscan.spec
rpmlint --strict -c rpm/rpmlint.toml rpm/idscan.spec "$out"/SRPMS/*.rpm "$out"/RPMS/*/*.rpm
# rpmlint 2.4.0 cannot see a man page (rpm/rpmlint.toml): this holds one.
program=$(echo "$out"/RPMS/*/idscan-"$version"-*.rpm)
rpm -qlp "$program" | grep -qx /usr/share/man/man1/idscan.1.gz ||
  { echo "$program holds no man page" >&2; exit 1; }
# The packaged program, unpacked, runs and lists its own string.
mkdir "$out/unpacked"
rpm2cpio "$program" | (cd "$out/unpacked" && cpio -idm --quiet)
[ "$("$out/unpacked/usr/bin/idscan" "$out/unpacked/usr/bin/idscan")" = "$(printf '\tidscan %s' "$version")" ] ||
  { echo "the program in $program does not list idscan $version" >&2; exit 1; }
ls "$out"/SRPMS/*.rpm "$out"/RPMS/*/*.rpm
