#!/bin/bash
# Checks a Windows program's headers: a console program of the expected
# format that needs no DLL beyond Windows' own.
#   inspect-pe.sh OBJDUMP PROGRAM pe32|pe32+
set -u
objdump=$1 prog=$2 format=$3
headers=$("$objdump" -p "$prog") || exit 1
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

case $format in
pe32) magic='Magic[[:space:]]+010b' arch='file format pei-i386' ;;
pe32+) magic='Magic[[:space:]]+020b' arch='file format pei-x86-64' ;;
esac
grep -Eq "$magic" <<<"$headers" || fail "not $format"
grep -q "$arch" <<<"$headers" || fail "not $arch"
grep -Eq 'Subsystem[[:space:]]+00000003' <<<"$headers" || fail "not a console program"

# Windows' own DLLs; the C runtime is the one every Windows ships.
allowed='^(kernel32|msvcrt|user32|advapi32|ntdll)\.dll$'
while read -r dll; do
  echo "imports $dll"
  grep -Eiq "$allowed" <<<"$dll" || fail "needs $dll"
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")

echo "$failures failed"
[ $failures = 0 ]
