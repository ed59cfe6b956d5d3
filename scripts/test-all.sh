#!/bin/bash
# Builds the tool and runs every test: the unit and end-to-end tests (the
# slow ones and the memory checker's run included), the same again with
# another output buffer and read block (ci-sizes, whose tests take the
# build's sizes; not the reruns under valgrind and qemu, nor the ssh
# check), the same under AddressSanitizer and UBSan with the plain search,
# a minute of fuzzing (which holds every form of the searches that this
# machine runs to the plain ones under the sanitizers), and the Windows
# builds.
# The x86-64 Linux tests run again under qemu on processors without AVX2,
# and the Linux tool is built as a static program for x86-64, i686,
# aarch64, armhf, s390x, ppc64el and riscv64 and tested under qemu-user
# with no library prefix, also alone in an empty root; it is also linked
# statically with musl (musl-gcc) for this machine, and its end-to-end
# cases run natively. The Windows tests run the x86-64 program under
# wine64 and the 32-bit one under 32-bit wine in qemu-i386
# (test/scripts/wine32.sh, which sets itself up on first use). The
# package stage builds the Debian source package and package and holds
# them to lintian, and builds that source package again in a fresh Debian
# 12 buildd root, into the same .deb; meanwhile the release
# (scripts/release.sh: the source, a static program for each Linux
# processor, both Windows zips, the Debian source package and package and
# SHA256SUMS) twice, by two users on two file systems, under two umasks,
# and holds them to being the same byte for byte; then the package is
# installed, tried and removed. The rpm stage builds the source RPM and the
# RPMs from the source release with rpmbuild, its %check running the unit
# tests and the end-to-end cases, and holds them to rpmlint.
#
# Each build runs what can differ in it: an emulated processor (qemu) runs
# the core's unit tests, the scan through a file's road and the end-to-end
# cases marked "cpu" (the scan through the whole program, and a few of the
# road's cases); the platform's own cases (interrupts, pipes, FIFOs,
# terminals, descriptors, readers that go away, parallel runs) run once
# per platform: natively on Linux, under wine64 for Windows, and the 32-bit
# Windows program's once under wine32. The end-to-end cases are pytest's
# (test/e2e), each case's facts marked on it.
#
# Each build is a CMake workflow preset (cmake --workflow --preset NAME).
# Two stages run at a time (IDSCAN_STAGES_AT_ONCE), so that one's waits
# (for the grace time, a slow reader, wine, the fuzzer's single process)
# leave the processors to the other. One line tells as each stage starts
# and one as it ends, with its tests passed and failed, its time and its
# log in build/logs; a failing stage also shows its failing tests, each
# failed end-to-end case with its reason, and the end of its log. The last
# line is the total: "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
logs=build/logs
rm -rf "$logs"
mkdir -p "$logs"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
export WINEDEBUG=-all

# What the build and the tests need, by Debian package; as root, whatever is
# missing is installed first.
packages="cmake ninja-build make g++ libgtest-dev googletest clang clang-format
  libclang-rt-14-dev valgrind util-linux python3 groff mandoc parallel
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 binutils wine64
  qemu-user qemu-user-static g++-i686-linux-gnu g++-aarch64-linux-gnu
  g++-arm-linux-gnueabihf g++-s390x-linux-gnu g++-powerpc64le-linux-gnu
  g++-riscv64-linux-gnu build-essential debhelper dpkg-dev lintian man-db
  autopkgtest mmdebstrap devscripts openssh-server openssh-client python3-pytest apt
  python3-pytest-xdist python3-pexpect python3-psutil zip unzip file musl-tools
  rpm rpmlint elfutils cpio"
# The stages, each line's one after the other, the lines in the order they
# start: the longest first, so that the last to end are short. The Windows
# stages share the wine servers that the wine set-up starts.
lines=(
  ci
  "wine-setup mingw-i686 mingw-x86_64"
  package
  asan
  ci-sizes
  fuzz
  rpm
  linux-s390x
  linux-i686
  linux-aarch64
  linux-armhf
  linux-ppc64el
  linux-riscv64
  linux-musl
  linux-x86_64
)
at_once=${IDSCAN_STAGES_AT_ONCE:-2}
stages=$(wc -w <<<"${lines[*]}")
results=$logs/results  # a line "PASSED FAILED" for each stage that ended

took() {
  local s=$1
  if [ "$s" -ge 60 ]; then echo "$((s / 60)) min $((s % 60)) s"; else echo "$s s"; fi
}

# Runs a stage, NAME, with its output in its log, and tells how it went:
# the tests ctest counted, or the stage as one check. Its lines go out
# whole, each report in one write, between those of a stage running
# beside it.
stage() {
  local name=$1 number=0 each
  for each in ${lines[*]}; do
    number=$((number + 1))
    [ "$each" = "$name" ] && break
  done
  local log=$logs/$name.log at="[$number/$stages] $name" start=$SECONDS
  echo "$at: started, log $log"
  case $name in
  wine-setup) start_wine ;;
  package) package ;;
  rpm) bash scripts/build-rpm.sh ;;
  *) cmake --workflow --preset "$name" ;;
  esac >"$log" 2>&1
  local status=$? passed=0 failed=0 f t
  while read -r f t; do
    passed=$((passed + t - f))
    failed=$((failed + f))
  done < <(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log")
  if [ "$status" != 0 ] && [ "$failed" = 0 ]; then
    failed=$((failed + 1))  # it failed outside its tests
  elif [ "$status" = 0 ] && [ $((passed + failed)) = 0 ]; then
    passed=1
  fi
  echo "$passed $failed" >>"$results"
  local report
  report="$at: $passed passed, $failed failed ($(took $((SECONDS - start)))), log $log"
  if [ "$status" != 0 ]; then  # what failed, indented under that line
    report+=$'\n'$(
      sed -n '/The following tests FAILED:/,/^Errors while running/p' "$log"
      grep -E '^(FAILED|ERROR) ' "$log"
      echo "the end of $log:"
      tail -n 25 "$log"
    )
    report=${report//$'\n'/$'\n'    }
  fi
  printf '%s\n' "$report"
}

# As root, installs the packages that are missing, telling how many and
# how long it took; as another user, names them and stops.
install_packages() {
  local missing="" package status start=$SECONDS log=$logs/packages.log
  for package in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing="$missing $package"
  done
  if [ -z "$missing" ]; then
    echo "packages: all $(wc -w <<<"$packages") installed"
  elif [ "$(id -u)" = 0 ]; then
    echo "packages: installing $(wc -w <<<"$missing") of $(wc -w <<<"$packages"), log $log"
    if ! { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $missing; } >"$log" 2>&1; then
      echo "packages: installing failed; the end of $log:"
      tail -n 25 "$log" | sed 's/^/    /'
      exit 1
    fi
    echo "packages: $(wc -w <<<"$missing") installed ($(took $((SECONDS - start))))"
  else
    echo "missing packages (install as root):$missing" >&2
    exit 1
  fi
  if [ "$(id -u)" = 0 ]; then upgrade_build_packages; fi
}

# As root, brings what a build of the Debian package uses (build-essential
# and the Build-Depends, with all they depend on) to the archive's
# versions, as the clean root has them: older headers or an older
# compiler build another .deb.
upgrade_build_packages() {
  local depends lagging start=$SECONDS log=$logs/packages.log
  depends=$(sed -n '/^Build-Depends:/,/^[^ ]/p' debian/control | sed '$d' |
    sed 's/^Build-Depends://' | tr ',' '\n' |
    sed 's/[(<].*//; s/ //g; /^$/d; s/^debhelper-compat$/debhelper/')
  apt-get update >>"$log" 2>&1 || true
  lagging=$(comm -12 \
    <(apt-cache depends --recurse --installed --no-recommends --no-suggests \
        --no-conflicts --no-breaks --no-replaces --no-enhances \
        build-essential $depends | grep -v '^ ' | sort -u) \
    <(apt list --upgradable 2>/dev/null | sed -n 's,/.*,,p' | sort -u))
  [ -n "$lagging" ] || return 0
  echo "packages: upgrading $(wc -w <<<"$lagging") that a Debian build uses, log $log"
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y --only-upgrade $lagging >>"$log" 2>&1; then
    echo "packages: upgrading failed; the end of $log:"
    tail -n 25 "$log" | sed 's/^/    /'
    exit 1
  fi
  echo "packages: $(wc -w <<<"$lagging") upgraded ($(took $((SECONDS - start))))"
}

# One wine server for all the Windows runs, with its helper programs
# started here, apart from any test's output: each start then takes
# milliseconds, not seconds. On a new machine wineboot first makes the
# prefix, with a server of its own that ends a few seconds after it; a
# server that stays must start only once that one has ended. The first use
# of the 32-bit wine downloads and sets it up.
start_wine() {
  if [ ! -d "${WINEPREFIX:-$HOME/.wine}" ]; then
    /usr/lib/wine/wine64 wineboot --init && /usr/lib/wine/wineserver64 -w ||
      return
  fi
  # (a server that already runs stays as it is)
  { /usr/lib/wine/wineserver64 -p || true; } &&
    /usr/lib/wine/wine64 wineboot &&
    bash test/scripts/wine32.sh --start
}

# The Debian source package and package, built as the README's Install
# command builds them, with the unit tests, and held to lintian; then two
# releases (scripts/release.sh), their packages without their unit tests,
# by two users on two file systems, compared file by file and held to what
# they promise, the .deb above among them; beside them, as root, that
# source package built in a clean root (test/scripts/clean-root.sh) into
# the same .deb; as root, the package installed and held to its own test
# (debian/tests), then removed.
package() {
  # What it may write into one file, in KiB, as each test may (test/CMakeLists.txt).
  ulimit -S -f $((256 << 10))
  local clean="" status=0 arch
  arch=$(dpkg --print-architecture)
  bash scripts/build-deb.sh || return
  # Every line it can pass (the README's Install says why not the others).
  hardening-check --nofortify --nocfprotection \
    build/deb/idscan-*/debian/idscan/usr/bin/idscan || return
  if [ "$(id -u)" = 0 ]; then
    bash test/scripts/clean-root.sh build/deb/idscan_*.dsc build/deb/idscan_*_"$arch".deb \
      build/clean-root >build/clean-root.log 2>&1 &
    clean=$!
  fi
  DEB_BUILD_OPTIONS=nocheck bash test/scripts/reproducible.sh "$PWD" dist build/deb || status=1
  if [ -n "$clean" ]; then
    wait "$clean" || status=1
    echo "== the clean root's build"
    cat build/clean-root.log
  fi
  [ $status = 0 ] || return
  if [ "$(id -u)" = 0 ]; then
    autopkgtest build/deb/idscan_*_"$arch".deb \
      build/deb/idscan-*/ -- null || return
    dpkg -r idscan
  fi
}

install_packages
# Every program a check needs is installed now: one that is missing fails
# the check rather than skipping it (test/scripts/needs.sh).
export IDSCAN_REQUIRE_TOOLS=1
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; bash test/scripts/wine32.sh --stop' EXIT
: >"$results"
running=0
for line in "${lines[@]}"; do
  if [ "$running" -ge "$at_once" ]; then
    wait -n
    running=$((running - 1))
  fi
  (for name in $line; do stage "$name"; done) &
  running=$((running + 1))
done
wait

total_passed=0
total_failed=0
while read -r passed failed; do
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
done <"$results"
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" = 0 ] && [ "$(wc -l <"$results")" = "$stages" ]
