#!/bin/bash
# Builds the tool and runs every test: the unit and end-to-end tests (the
# slow ones and the memory checker's run included), the same under
# AddressSanitizer and UBSan with the plain search, a minute of fuzzing (which
# holds the vector searches to the plain ones under the sanitizers), and the
# Windows builds.
# The x86-64 Linux tests run again under qemu on processors without AVX2,
# and the Linux tool is built and tested on i686, aarch64 and s390x under
# qemu-user. The Windows tests run the x86-64 program under wine64 and the
# 32-bit one under 32-bit wine in qemu-i386 (test/wine32.sh, which sets
# itself up on first use), each twice: with AVX2 and with SSE2 alone. Last,
# the Debian package is built, held to lintian, installed, tried and
# removed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# What the build and the tests need, by Debian package; as root, whatever is
# missing is installed first.
packages="cmake make g++ libgtest-dev googletest clang clang-format
  libclang-rt-14-dev valgrind util-linux python3 groff mandoc
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 binutils wine64
  qemu-user g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu
  build-essential debhelper dpkg-dev lintian man-db autopkgtest"
missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing="$missing $package"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
  else
    echo "missing packages (install as root): $missing" >&2
    exit 1
  fi
fi

for preset in ci asan fuzz linux-i686 linux-aarch64 linux-s390x; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# One wine server for all the Windows runs: each start then takes
# milliseconds, not seconds.
export WINEDEBUG=-all
/usr/lib/wine/wine64 wineboot --init   # a new machine has no wine prefix yet
/usr/lib/wine/wineserver64 -p || true
bash test/wine32.sh --start   # the first use downloads and sets it up
trap '/usr/lib/wine/wineserver64 -k || true; bash test/wine32.sh --stop' EXIT
for preset in mingw-i686 mingw-x86_64; do
  cmake --preset "$preset" -DIDSCAN_TESTS=ON
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
done

# The Debian package: built and held to lintian always; as root, installed
# and held to its own test (debian/tests), then removed.
bash scripts/build-deb.sh
if [ "$(id -u)" = 0 ]; then
  autopkgtest build/deb/idscan_*_"$(dpkg --print-architecture)".deb build/deb/idscan \
    -- null
  dpkg -r idscan
fi
