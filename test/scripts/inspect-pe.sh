#!/bin/bash
# Checks a Windows program's headers: a console program of the expected
# format that needs no DLL beyond Windows' own.
#   inspect-pe.sh OBJDUMP PROGRAM pe32|pe32+ VERSION
set -u
objdump=$1 prog=$2 format=$3 version=$4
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

# Version information (UTF-16 strings) and the application manifest.
grep -Eq '^ *[0-9]+ \.rsrc ' < <("$objdump" -h "$prog") || fail "no resources"
info=$(strings -a -el "$prog")
for key in FileDescription FileVersion ProductName ProductVersion LegalCopyright OriginalFilename; do
  grep -qx "$key" <<<"$info" || fail "no $key"
done
grep -qx "$version" <<<"$info" || fail "no version $version in the version information"
grep -qx idscan.exe <<<"$info" || fail "OriginalFilename is not idscan.exe"
manifest=$(strings -a "$prog")
for want in '<ws2:longPathAware>true</ws2:longPathAware>' 'level="asInvoker"' \
  35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
  1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
  grep -qF -- "$want" <<<"$manifest" || fail "the manifest lacks $want"
done

echo "$failures failed"
[ $failures = 0 ]
