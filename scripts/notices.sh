#!/bin/bash
# Writes the notices of what a program holds beside idscan's own code:
# every object and archive member that the linker's map (ld -Map) names
# from outside the build, by the Debian package that holds it, with that
# package's version and the Debian source it was built from; the terms of
# each, its package's copyright file, and the whole text of every licence
# those point to in /usr/share/common-licenses, so that the notices stand
# alone where there is no such folder. A runtime with no terms written
# here fails, rather than go out without them.
#   scripts/notices.sh COMPILER MAP
set -euo pipefail
export LC_ALL=C
compiler=$1 map=$2
version=$(bash "$(dirname "$0")/version.sh")
licences=/usr/share/common-licenses

package_of() {  # FILE: the Debian package that holds it
  dpkg -S "$(realpath "$1")" 2>/dev/null | sed -n '1s/: .*//p'
}
field() {  # PACKAGE FIELD: as dpkg-query gives it
  dpkg-query -W -f="\${$2}" "$1"
}
# "FILE MEMBER" for each archive member linked in, "FILE" for each object.
linked() {
  sed -n 's|^\(/[^(]*\.a\)(\([^)]*\)).*|\1 \2|p; s|^LOAD \(/.*\.o\)$|\1|p' "$map" |
    while read -r file member; do
      echo "$(realpath "$file")${member:+ $member}"
    done | sort -u
}

# What the sources of the runtime built from SOURCE ask of a program that
# holds it, and where they are.
terms() {  # SOURCE
  case $1 in
  glibc | cross-toolchain-base*)
    cat <<END
The GNU C Library: under the GNU Lesser General Public License, version
2.1 or later (LGPL-2.1, below), some of its parts under the terms that
its copyright file (below) lists. As that licence asks, the source
release idscan-$version.tar.gz, published with this program, holds all of
idscan's sources; README.md beside this file says how to build idscan
from it again and link it with a changed or another C library. The C
library's own sources are the Debian source package named above.
END
    ;;
  gcc-12 | gcc-12-cross* | gcc-mingw-w64)
    cat <<END
GCC's runtime libraries: under the GNU General Public License, version 3
or later (GPL-3, below), with the GCC Runtime Library Exception,
version 3.1 (in GCC's copyright file, below), which lets a program that
GCC compiled and linked with them go out under its own terms.
END
    ;;
  mingw-w64)
    cat <<END
mingw-w64's runtime: the start-up code and the C runtime's parts that
Windows' msvcrt.dll lacks, the import libraries through which the
program calls Windows' own DLLs, and winpthreads, the POSIX threads under
GCC's runtime. They are under the terms that its copyright file (below)
lists: the Zope Public License 2.1, public domain, and for winpthreads
the MIT (expat) licence.
END
    ;;
  *)
    echo "notices.sh: no terms known for the Debian source package $1" >&2
    return 1
    ;;
  esac
}

parts=$(linked)
packages=$(cut -d' ' -f1 <<<"$parts" | sort -u | while read -r file; do
  package=$(package_of "$file")
  [ -n "$package" ] || { echo "notices.sh: $file is in no Debian package" >&2; exit 1; }
  echo "$package"
done | sort -u)
tool=$(package_of "$(command -v "$compiler")")
cat <<END
idscan $version is under the MIT licence (LICENSE, beside this file). Its
program also holds the parts of other projects below, linked in
statically, as the linker's map lists them, and nothing else. Each is
named by the Debian package it was taken from, with that package's
version and the Debian source package (with its version) it was built
from; then come the terms of each, the package's copyright file, and the
whole text of each licence those point to in /usr/share/common-licenses
on a Debian system. The program was built with
  $("$compiler" --version | head -1)
  from the Debian package $tool $(field "$tool" Version)
END
for package in $packages; do
  source=$(field "$package" source:Package)
  printf '\n== %s %s\n   from the Debian source package %s %s\n' "$package" \
    "$(field "$package" Version)" "$source" "$(field "$package" source:Version)"
  built_using=$(field "$package" Built-Using)
  [ -z "$built_using" ] || echo "   built with the sources of $built_using"
  for file in $(cut -d' ' -f1 <<<"$parts" | sort -u); do
    [ "$(package_of "$file")" = "$package" ] || continue
    members=$(sed -n "s|^$file ||p" <<<"$parts")
    if [ -z "$members" ]; then
      echo "   $file"
    else
      echo "   $file, $(wc -l <<<"$members") of its members:"
      tr '\n' ' ' <<<"$members" | fmt -w 68 | sed 's/^/     /'
    fi
  done
  echo
  terms "$source" | sed 's/^/   /'
done
copyrights=$(for package in $packages; do
  echo "/usr/share/doc/${package%%:*}/copyright"
done)
for copyright in $copyrights; do
  printf '\n\n==== %s\n\n' "$copyright"
  cat "$copyright"
done
# The licences they point to, each text once, under the name it has here.
# shellcheck disable=SC2086
for text in $(cat $copyrights | grep -o "$licences/[A-Za-z0-9.+-]*[A-Za-z0-9+]" |
  xargs realpath | sort -u); do
  printf '\n\n==== %s\n\n' "$text"
  cat "$text"
done
