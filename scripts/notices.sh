#!/bin/bash
# Writes the licence notices of the runtimes that COMPILER links into a
# static program (the C library, the C++ library, the compiler's own
# runtime), taken from the Debian packages that hold them, with the
# versions of those packages and of the compiler.
#   scripts/notices.sh COMPILER LIBRARY...   (LIBRARY: libc.a, libstdc++.a...)
set -euo pipefail
export LC_ALL=C
compiler=$1
shift
package_of() {  # FILE: the Debian package that holds it
  dpkg -S "$1" 2>/dev/null | sed -n '1s/: .*//p'
}
packages=$(for library in "$@"; do
  file=$("$compiler" -print-file-name="$library")
  [ "$file" != "$library" ] && package_of "$(realpath "$file")"
done | sort -u)
cat <<END
idscan links these runtimes into its program. Each is named with the
Debian package it was taken from, that package's version, and the Debian
source package (with its version) that holds its sources.
The program was built with $("$compiler" --version | head -1)
(Debian package $(package_of "$(realpath "$(command -v "$compiler")")")).
The GNU C Library is under the LGPL 2.1 or later: the source release
idscan-VERSION.tar.gz holds everything needed to build and link the
program again, also with a changed C library.
END
for package in $packages; do
  printf '\n\n==== %s\n\n' "$(dpkg-query -W -f='${Package} ${Version} (source ${source:Package} ${source:Version})' "$package")"
  cat "/usr/share/doc/${package%%:*}/copyright"
done
