#!/bin/bash
# Builds the release into one folder:
#   idscan-VERSION-PROCESSOR-linux.tar.gz  for x86_64, i686, aarch64, armhf,
#       s390x, ppc64el and riscv64: the static program (stripped), its man
#       page, the README and the licence, in a folder of that name
#   idscan-VERSION-i686.zip, idscan-VERSION-x86_64.zip  the Windows programs
#   idscan_VERSION_ARCH.deb  the Debian package for this machine
#   SHA256SUMS  over all of them
# Every time stamp comes from the last commit (SOURCE_DATE_EPOCH where it is
# set), so that two builds of the same sources, in two folders, give the
# same files byte for byte.
#   scripts/release.sh [DIST [BUILD]]   (dist and build/dist by default)
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
dist=$(realpath -m "${1:-dist}")
build=$(realpath -m "${2:-build/dist}")
version=$(sed -n 's/^project(idscan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct || true)}
[ -n "$SOURCE_DATE_EPOCH" ] ||
  { echo "no last commit to take the times from: set SOURCE_DATE_EPOCH" >&2; exit 1; }
rm -rf "$dist" "$build"
mkdir -p "$dist" "$build"

for arch in x86_64 i686 aarch64 armhf s390x ppc64el riscv64; do
  b=$build/linux-$arch
  name=idscan-$version-$arch-linux
  echo "== $name.tar.gz"
  cmake -S . -B "$b" --preset "linux-$arch" -DIDSCAN_TESTS=OFF
  cmake --build "$b" --target idscan
  cmake --install "$b" --strip --prefix "$b/stage"
  mkdir "$b/$name"
  cp "$b/stage/bin/idscan" "$b/stage/share/man/man1/idscan.1" README.md \
    LICENSE "$b/$name/"
  # The same entries, owners, modes and times whoever builds it where.
  tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
    --mode=u=rwX,go=rX --mtime="@$SOURCE_DATE_EPOCH" -C "$b" -cf - "$name" |
    gzip -9n >"$dist/$name.tar.gz"
done

for arch in i686 x86_64; do
  b=$build/mingw-$arch
  echo "== idscan-$version-$arch.zip"
  cmake -S . -B "$b" --preset "mingw-$arch"
  cmake --build "$b" --target idscan
  (cd "$b" && cpack)
  cp "$b/idscan-$version-$arch.zip" "$dist/"
done

echo "== Debian package"
bash scripts/build-deb.sh "$build/deb"
cp "$build"/deb/idscan_"$version"_*.deb "$dist/"

(cd "$dist" && sha256sum -- idscan* >SHA256SUMS)
ls -l "$dist"
