#!/bin/bash
# A static program needs nothing else on the machine: run in an empty root
# that holds only the program and a test file, entered with chroot, it
# finds its markers, its own identification string and a missing path.
# It runs there natively where this machine runs its processor's code, and
# under qemu-user, whose static form is copied in beside it. Needs root,
# for chroot; otherwise the test is skipped (status 77).
#   empty-root.sh PROGRAM PROCESSOR QEMU VERSION
#   (PROCESSOR as uname -m gives it; QEMU: a static qemu-user, such as
#   qemu-aarch64-static)
set -u
prog=$1 processor=$2 qemu=$3 version=$4
if [ "$(id -u)" != 0 ]; then
  echo "skipped: chroot needs root"
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cp "$prog" "$root/idscan"
printf 'x@(#)in an empty root\n' >"$root/test.bin"
failures=0

# Runs the program in the root with the launcher given (none, or the
# emulator in the root) and compares what it writes.
try() {  # HOW LAUNCHER...
  local how=$1 out err status
  shift
  # At most a few KiB of each output, through pipes: a program that writes
  # for ever fails at once.
  err=$({ chroot "$root" "$@" /idscan /test.bin /missing /idscan |
    head -c 4096 >"$root.out"; exit "${PIPESTATUS[0]}"; } 2>&1 |
    head -c 4096; exit "${PIPESTATUS[0]}")
  status=$?
  out=$(cat "$root.out")
  rm -f "$root.out"
  if [ "$out" = "$(printf '\tin an empty root\n\tidscan %s' "$version")" ] &&
    [ "$err" = "could not open /missing" ] && [ $status = 0 ]; then
    echo "ok   $how"
  else
    echo "FAIL $how: status $status, stdout:"
    printf '%s\n' "$out" | od -c | head -5
    echo "stderr:"
    printf '%s\n' "$err" | head -5
    failures=$((failures + 1))
  fi
}

if [ "$(uname -m)" = "$processor" ]; then
  try natively
elif "$prog" /dev/null 2>/dev/null; then
  try "natively ($processor on $(uname -m))"
else
  echo "--   natively: this machine does not run $processor code"
fi
cp "$(command -v "$qemu")" "$root/qemu" || exit 1
try "under $qemu" /qemu
[ $failures = 0 ]
