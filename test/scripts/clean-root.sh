#!/bin/bash
# The Debian source package builds where Debian builds it, into the
# release's package: in a fresh Debian 12 root of the buildd variant
# (mmdebstrap), with only the source's Build-Depends added, by a user who
# is not root there, with its tests and without a network; the .deb it
# makes must be DEB, byte for byte.
#   clean-root.sh DSC DEB [OUT]   (OUT, build/clean-root by default, gets
#                                  the .deb, the .buildinfo and the log)
# The root comes from this machine's own apt sources, as apt reads them
# (sources.list and sources.list.d, one-line or deb822): each source over
# http(s) of bookworm, its updates and its security suite, component main.
# The root with the Build-Depends is made once and kept as a tarball in
# ${XDG_CACHE_HOME:-~/.cache}/idscan-buildd, with the packages it fetched;
# it is made again when those sources or the Build-Depends change, or when
# it is a week old; each build unpacks a fresh copy. As root (it enters
# the root with chroot, in mount and process namespaces of its own, on a
# tmpfs that goes with them); as another user it says so and exits with 77.
set -euo pipefail
suite=bookworm
if [ "${1:-}" = --inside ]; then
  inside=1
  shift
fi
dsc=$(realpath "$1")
deb=$(realpath "$2")
out=$(realpath -m "${3:-build/clean-root}")
arch=$(dpkg --print-architecture)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/idscan-buildd
builder=builder
export LC_ALL=C.UTF-8

took() { echo "$((SECONDS - $1)) s"; }
# The packages a .buildinfo names and their versions, sorted.
versions() {
  sed -n '/^Installed-Build-Depends:/,/^[^ ]/s/^ \([^ ]*\) (= \([^)]*\)),\{0,1\}$/\1 \2/p' "$1" | sort
}

# The files of the source package, as its .dsc names them.
dsc_files() {
  sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$dsc"
}

# The apt sources of the root, one-line, from this machine's.
sources() {
  apt-get -o Dir::State::Lists=/nonexistent indextargets --no-release-info \
    --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(TARGET_OF)' 2>/dev/null |
    awk -v s="$suite" '$1 ~ /^https?:/ && $3 == "main" && $4 == "deb" &&
      ($2 == s || $2 == s "-updates" || $2 == s "-security") &&
      !seen[$1 " " $2]++ { print "deb " $1 " " $2 " main" }'
}

# Makes the root's tarball where there is none of these sources, or only
# one a week old; one run at a time.
make_root() {
  local list key start=$SECONDS
  list=$(sources)
  [ -n "$list" ] || { echo "FAIL this machine's apt lists no $suite source over http(s)"; return 1; }
  key=$( (echo "$list" && sed -n '/^Build-\(Depends\|Conflicts\)/,/^[^ ]/p' "$dsc") |
    sha256sum | cut -c1-12)
  tarball=$cache/$suite-$arch-$key.tar
  mkdir -p "$cache/archives/partial"
  exec 9>"$cache/lock"
  flock 9
  if [ -f "$tarball" ] && [ -z "$(find "$tarball" -mtime +6)" ]; then
    echo "the $suite buildd root with the Build-Depends: $tarball," \
      "made $(date -u -r "$tarball" '+%F %H:%M') from:"
    sed 's/^/  /' <<<"$list"
    return
  fi
  echo "making the $suite buildd root with the Build-Depends, $tarball, from:"
  sed 's/^/  /' <<<"$list"
  rm -f "$cache/$suite-$arch"-*.tar
  local args=() files=() file
  mapfile -t args <<<"$list"
  for file in "$dsc" $(dsc_files); do
    files+=("$(dirname "$dsc")/$(basename "$file")")
  done
  # The packages apt fetches are kept, but for those the archive has
  # dropped, so that the next root takes only what changed.
  local apt="apt-get -o APT::Sandbox::User=root -o APT::Install-Recommends=false -q -y"
  # (the tarball, some 600 MB, is larger than a test's files may be)
  (ulimit -S -f $((2 << 20)) && mmdebstrap --variant=buildd --format=tar \
    --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
    --setup-hook="sync-in $cache/archives /var/cache/apt/archives" \
    --customize-hook='mkdir "$1"/tmp/source' \
    --customize-hook="copy-in ${files[*]} /tmp/source" \
    --customize-hook="chroot \"\$1\" $apt build-dep /tmp/source/$(basename "$dsc")" \
    --customize-hook='rm -r "$1"/tmp/source' \
    --customize-hook="chroot \"\$1\" $apt autoclean" \
    --customize-hook="sync-out /var/cache/apt/archives $cache/archives" \
    "$suite" "$tarball.new" "${args[@]}") >"$out/mmdebstrap.log" 2>&1 ||
    { tail -n 25 "$out/mmdebstrap.log"; echo "FAIL making the root"; return 1; }
  mv "$tarball.new" "$tarball"
  echo "made in $(took "$start") ($(du -m "$tarball" | cut -f1) MB;" \
    "$(grep -c '^Setting up' "$out/mmdebstrap.log") packages set up for the Build-Depends)"
}

# In namespaces of its own: the root on a new tmpfs, the build there by
# $builder, without a network.
build_inside() {
  local root=$out/root start=$SECONDS file
  mkdir -p "$root"
  mount -t tmpfs -o size=8g tmpfs "$root"
  tar -xf "$tarball" -C "$root"
  mount -t proc proc "$root/proc"
  mkdir "$root/build"
  for file in "$dsc" $(dsc_files); do
    cp "$(dirname "$dsc")/$(basename "$file")" "$root/build/"
  done
  chroot "$root" useradd --create-home "$builder"
  chroot "$root" chown -R "$builder:" /build
  echo "root unpacked ($(took "$start"))"
  start=$SECONDS
  unshare --net chroot "$root" runuser -u "$builder" -- env -i \
    PATH=/usr/bin:/bin HOME="/home/$builder" LC_ALL=C.UTF-8 \
    DEB_BUILD_OPTIONS="parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    sh -c 'cd /build && dpkg-source -x *.dsc && cd idscan-*/ && dpkg-buildpackage -us -uc -b' \
    >"$out/log" 2>&1 || {
    grep -m 3 -A 3 -E 'CMake Error|error:|FAILED' "$out/log"
    tail -n 25 "$out/log"
    echo "FAIL the build in the root (its log: $out/log)"
    return 1
  }
  echo "built by $builder, uid $(chroot "$root" id -u "$builder"), without a network," \
    "$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\2 tests, \1 failed/p' "$out/log" | tail -1)" \
    "($(took "$start"))"
  cp "$root"/build/*.deb "$root"/build/*.buildinfo "$out/"
}

if [ -n "${inside:-}" ]; then
  tarball=$4
  build_inside
  exit
fi
[ "$(id -u)" = 0 ] || { echo "skipped: the clean root is entered as root"; exit 77; }
start=$SECONDS
rm -rf "$out"
mkdir -p "$out"
make_root
unshare --mount --pid --fork bash "$0" --inside "$dsc" "$deb" "$out" "$tarball" || exit
rmdir "$out/root"
name=$(basename "$deb")
if cmp "$deb" "$out/$name"; then
  echo "ok   the clean root's $name is $deb, byte for byte ($(took "$start") in all)"
else
  echo "FAIL the clean root's $name is not $deb"
  here=$(ls "$(dirname "$deb")"/*.buildinfo 2>/dev/null | head -1)
  if [ -n "$here" ]; then
    # The .deb here is built with this machine's packages: where the
    # archive has newer ones (headers, the compiler), they differ.
    echo "the packages of both builds whose versions differ (this machine's, the root's):"
    join -o 0,1.2,2.2 <(versions "$here") <(versions "$out"/*.buildinfo) |
      awk '$2 != $3 { print "  " $1 " " $2 ", " $3 }'
    echo "(where this machine's are older, upgrade them and build the release again)"
  fi
  exit 1
fi
