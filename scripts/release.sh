#!/bin/bash
# Builds the release into one folder:
#   idscan-VERSION.tar.gz  the source release (scripts/source-release.sh),
#       from which everything else here is built
#   idscan-VERSION-Linux-MACHINE.tar.gz  for each MACHINE as uname -m names
#       it (x86_64, i686, aarch64, armv7l, s390x, ppc64le, riscv64): the
#       static program (stripped) and its man page
#   idscan-VERSION-windows-ARCH.zip  for i686 and x86_64: the Windows
#       program and its manual as HTML, made from the man page
#   idscan_VERSION-REVISION_ARCH.deb  the Debian package for this machine,
#       built from the Debian source package beside it:
#       idscan_VERSION-REVISION.dsc, idscan_VERSION.orig.tar.gz (the source
#       release) and idscan_VERSION-REVISION.debian.tar.xz (debian/)
#   SHA256SUMS  over all of them
# Each archive holds one folder of its own name, with the user's README,
# CHANGELOG.md, the licence and the notices of the runtimes linked in.
# Every time stamp is the one scripts/source-date.sh gives, and the archives
# hold no owner, so that whoever builds the same sources, in whatever
# folder, gets the same files byte for byte.
#   scripts/release.sh [DIST [BUILD]]   (dist and build/dist by default)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C TZ=UTC
dist=$(realpath -m "${1:-dist}")
build=$(realpath -m "${2:-build/dist}")
version=$(bash scripts/version.sh)
SOURCE_DATE_EPOCH=$(bash scripts/source-date.sh)
export SOURCE_DATE_EPOCH
rm -rf "$dist" "$build"
mkdir -p "$dist" "$build"

echo "== idscan-$version.tar.gz"
bash scripts/source-release.sh "$dist"
tar -xzf "$dist/idscan-$version.tar.gz" -C "$build"
source=$build/idscan-$version

# The files every archive holds beside the program, into folder DIR.
# The README names this version where it shows a file name or an output.
add_documents() {  # DIR BUILD
  sed "s/VERSION/$version/g" "$source/docs/user-readme.md" >"$1/README.md"
  cp "$source/CHANGELOG.md" "$source/LICENSE" "$1/"
  bash "$source/scripts/notices.sh" "$(compiler_of "$2")" "$2"/idscan*.map \
    >"$1/THIRD-PARTY-NOTICES.txt"
}
compiler_of() {  # BUILD: the C++ compiler it was configured with
  sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")/\1/p' "$1"/CMakeFiles/*/CMakeCXXCompiler.cmake
}

for arch in x86_64 i686 aarch64 armhf s390x ppc64el riscv64; do
  b=$build/linux-$arch
  cmake -S "$source" -B "$b" --preset "linux-$arch" -DIDSCAN_TESTS=OFF
  machine=$(sed -n 's/^set(CMAKE_SYSTEM_PROCESSOR "\(.*\)")/\1/p' \
    "$b"/CMakeFiles/*/CMakeSystem.cmake)
  name=idscan-$version-Linux-$machine
  echo "== $name.tar.gz"
  cmake --build "$b" --target idscan
  cmake --install "$b" --strip --prefix "$b/stage"
  mkdir "$b/$name"
  cp "$b/stage/bin/idscan" "$b/stage/share/man/man1/idscan.1" "$b/$name/"
  add_documents "$b/$name" "$b"
  bash "$source/scripts/pack-tar.sh" "$SOURCE_DATE_EPOCH" "$b" "$name" \
    "$dist/$name.tar.gz"
done

for arch in i686 x86_64; do
  b=$build/mingw-$arch
  name=idscan-$version-windows-$arch
  echo "== $name.zip"
  cmake -S "$source" -B "$b" --preset "mingw-$arch"
  cmake --build "$b" --target idscan
  mkdir "$b/$name"
  cp "$b/idscan.exe" "$b/$name/"
  mandoc -T html "$source/src/idscan.1" >"$b/$name/idscan.html"
  add_documents "$b/$name" "$b"
  # Entries sorted, with the one time and no owner fields (-X), no
  # folder entries (-D), their modes 644 or 755 whatever the umask; zip's
  # DOS times are local, hence TZ above.
  chmod -R u=rwX,go=rX "$b/$name"
  find "$b/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$b" && find "$name" -type f | sort | zip -q -X -D -9 "$dist/$name.zip" -@)
done

echo "== Debian source package and package"
bash scripts/build-deb.sh "$build/deb" "$dist/idscan-$version.tar.gz"
cp "$build"/deb/idscan_*.deb "$build"/deb/idscan_*.dsc "$build"/deb/idscan_*.orig.tar.gz \
  "$build"/deb/idscan_*.debian.tar.xz "$dist/"

(cd "$dist" && sha256sum -- idscan* >SHA256SUMS)
echo "== the archives' documents"
bash "$source/test/scripts/archive-documents.sh" "$dist" "$version"
ls -l "$dist"
