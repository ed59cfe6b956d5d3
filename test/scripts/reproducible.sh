#!/bin/bash
# A build is reproducible: the same sources built twice, in two folders,
# the second under umask 077, give the same program, byte for byte. With
# "dist", two releases (scripts/release.sh) give the same files: the first
# from the git tree, in a folder on the disk, by the caller; the second
# from the first's Debian source package (the source release and debian/)
# unpacked on a tmpfs, with no git, by another user (as root: the system
# user idscan-build, made here if need be), under umask 077. Each release
# is then held to what it promises: its archives sorted, owned by 0/0, of
# modes 644 and 755 only, and holding the user's README (docs/user-readme.md
# with the release's version), the manual, the changelog and the notices; each Linux
# program static and stripped; the README's download command picking and
# checking each machine's archive; every file in SHA256SUMS. A commit
# whose author's time is not its committer's gives its source release the
# committer's. With DEB, a folder that scripts/build-deb.sh filled, its
# .deb and Debian source package are the release's. Before the releases,
# the comparison is handed builds that differ, each of which it must
# fail. With "compare", two folders of builds hold the same files, byte
# for byte.
#   reproducible.sh SOURCE PRESET...
#   reproducible.sh SOURCE dist [DEB]
#   reproducible.sh SOURCE compare FOLDER1 FOLDER2
set -u
source=$(realpath "$1")
shift
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
same() {  # WHAT FILE1 FILE2
  if cmp "$2" "$3"; then ok "$1"; else fail "$1: two builds differ"; fi
}

# Two folders of builds hold the same files, each the same byte for byte,
# and at least one.
same_files() {  # FOLDER1 FOLDER2
  local names name
  names=$( (ls -A "$1"; ls -A "$2") | LC_ALL=C sort -u)
  [ -n "$names" ] || fail "no files in $1 or $2"
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    if [ ! -f "$1/$name" ] || [ ! -f "$2/$name" ]; then
      fail "$name: in one build only"
    else
      same "$name" "$1/$name" "$2/$name"
    fi
  done <<<"$names"
}

# The comparison fails builds that differ by a byte, by a file missing
# from one, by a file only in one, and two that hold nothing; it passes
# two that are the same.
comparison_holds() {
  local bad told t
  t=$(mktemp -d)
  for bad in "that are the same" "that differ by a byte" \
    "of which one lacks a file" "of which one has a file more" \
    "that hold nothing"; do
    rm -rf "$t/1" "$t/2"
    mkdir "$t/1"
    [ "$bad" = "that hold nothing" ] || { echo same >"$t/1/same" && echo text >"$t/1/text"; }
    cp -a "$t/1" "$t/2"
    case $bad in
      *byte) echo tExt >"$t/2/text" ;;
      *lacks*) rm "$t/2/text" ;;
      *more) echo more >"$t/2/more" ;;
    esac
    told=$(failures=0; same_files "$t/1" "$t/2" >/dev/null 2>&1; echo $failures)
    if [ "$bad" = "that are the same" ] && [ "$told" = 0 ]; then
      ok "the comparison passes two builds $bad"
    elif [ "$bad" != "that are the same" ] && [ "$told" != 0 ]; then
      ok "the comparison fails two builds $bad"
    else
      fail "the comparison of two builds $bad: $told failures"
    fi
  done
  rm -rf "$t"
}
version=$(bash "$source/scripts/version.sh" "$source")
builder=idscan-build
# Each machine as uname -m names it, and its qemu-user.
machines="x86_64:x86_64 i686:i386 aarch64:aarch64 armv7l:arm s390x:s390x
  ppc64le:ppc64le riscv64:riscv64"

# Folder DIR of a release holds the Linux archives' files, or with
# "windows" the Windows ones.
holds_documents() {  # WHAT LISTING [windows]
  local want="CHANGELOG.md LICENSE README.md THIRD-PARTY-NOTICES.txt idscan idscan.1"
  [ "${3:-}" = windows ] && want="CHANGELOG.md LICENSE README.md THIRD-PARTY-NOTICES.txt idscan.exe idscan.html"
  [ "$2" = "$want" ] && ok "$1 holds $2" || fail "$1 holds: $2"
}

# An archive's README.md, on standard input, is the user's, with this
# version where it names one.
users_readme() {  # WHAT
  cmp -s - <(sed "s/VERSION/$version/g" "$source/docs/user-readme.md") &&
    ok "$1: README.md is docs/user-readme.md" ||
    fail "$1: README.md is not docs/user-readme.md"
}

# Every entry of an archive, listed with its mode first (ls -l's form), is
# a file of mode 644 or 755, a folder of 755 or a link.
fixed_modes() {  # WHAT LISTING
  local odd
  odd=$(awk '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x|lrwxrwxrwx)$/' <<<"$2")
  [ -z "$odd" ] && ok "$1: modes 644 and 755" ||
    fail "$1: entries of other modes: $(head -n 3 <<<"$odd" | tr '\n' ' ')"
}

release_holds() {  # DIST
  local dist=$1 tarball name entries program description zip pair deb
  for tarball in "$dist"/idscan-"$version"-Linux-*.tar.gz "$dist/idscan-$version.tar.gz" \
    "$dist"/idscan_*.orig.tar.gz "$dist"/idscan_*.debian.tar.*; do
    fixed_modes "$(basename "$tarball")" "$(tar -tvf "$tarball")"
  done
  for deb in "$dist"/idscan_*.deb; do
    fixed_modes "$(basename "$deb")" "$(dpkg-deb -c "$deb")"
  done
  for tarball in "$dist"/idscan-"$version"-Linux-*.tar.gz "$dist/idscan-$version.tar.gz"; do
    name=$(basename "$tarball" .tar.gz)
    entries=$(tar -tzf "$tarball")
    [ "$entries" = "$(LC_ALL=C sort <<<"$entries")" ] &&
      [ "$(grep -vc "^$name/" <<<"$entries")" = 0 ] &&
      ok "$name: in one folder, sorted" || fail "$name: entries not sorted in one folder"
    [ -z "$(tar --numeric-owner -tvzf "$tarball" | awk '$2 != "0/0"')" ] &&
      ok "$name: owned by 0/0" || fail "$name: entries not owned by 0/0"
  done
  for tarball in "$dist"/idscan-"$version"-Linux-*.tar.gz; do
    name=$(basename "$tarball" .tar.gz)
    holds_documents "$name" "$(tar -tzf "$tarball" | sed -n "s|^$name/\(.\)|\1|p" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
    users_readme "$name" < <(tar -xzOf "$tarball" "$name/README.md")
    tar -xzf "$tarball" -C "$dist/.." "$name/idscan"
    program=$dist/../$name/idscan
    description=$(file -b "$program")
    case $description in
      *"static-pie linked"*", stripped" | *"statically linked"*", stripped")
        ok "$name: $(grep -o 'static[a-z -]*linked' <<<"$description"), stripped, $(stat -c %s "$program") bytes" ;;
      *) fail "$name: not static and stripped: $description" ;;
    esac
  done
  for zip in "$dist"/idscan-"$version"-windows-*.zip; do
    name=$(basename "$zip" .zip)
    holds_documents "$name" "$(unzip -Z1 "$zip" | sed -n "s|^$name/||p" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')" windows
    users_readme "$name" < <(unzip -p "$zip" "$name/README.md")
    # (zipinfo's first two lines name the zip, its last counts the entries)
    fixed_modes "$name.zip" "$(zipinfo "$zip" | sed '1,2d;$d')"
    # Info-ZIP's field 0x7875 holds the builder's user and group.
    zipinfo -v "$zip" | grep -q 0x7875 && fail "$name: entries hold their owners" ||
      ok "$name: entries hold no owners"
  done
  # The README's download command, on each machine, in a folder of the
  # release's files; the program it unpacks runs alone under qemu-user.
  local command
  command=$(awk '/^<!-- test\/scripts\/reproducible.sh runs the line below/ { on = 1 }
    on && /^f=/ { print; exit }' "$source/README.md")
  [ -n "$command" ] || fail "README.md: no download command"
  for pair in $machines; do
    mkdir -p "$dist/../pick/bin" && rm -rf "$dist/../pick/${pair%:*}" &&
      cp -r "$dist" "$dist/../pick/${pair%:*}"
    printf '#!/bin/sh\n[ "$1" = -s ] && echo Linux || echo %s\n' "${pair%:*}" >"$dist/../pick/bin/uname"
    chmod +x "$dist/../pick/bin/uname"
    if (cd "$dist/../pick/${pair%:*}" && PATH=$dist/../pick/bin:$PATH bash -c "$command" >/dev/null &&
      [ "$(qemu-"${pair#*:}" idscan-*/idscan idscan-*/idscan)" = "$(printf '\tidscan %s' "$version")" ]); then
      ok "download command on ${pair%:*}: picks, checks and unpacks a program that runs"
    else
      fail "download command on ${pair%:*}"
    fi
  done
  if (cd "$dist" && ls idscan-*-windows-i686.zip idscan-*-windows-x86_64.zip idscan_*.deb \
    idscan_*.dsc "idscan_$version.orig.tar.gz" idscan_*.debian.tar.* "idscan-$version.tar.gz" \
    >/dev/null && sha256sum --quiet -c SHA256SUMS &&
    [ "$(ls | wc -l)" = "$(($(wc -l <SHA256SUMS) + 1))" ]); then
    ok "SHA256SUMS: $(wc -l <"$dist/SHA256SUMS") files, each as summed"
  else
    fail "SHA256SUMS: not the source, the zips, the package, its source package and a sum for each file"
  fi
}

# The second release's builder: as root another user, who owns its folder;
# under umask 077, so that a file's mode can only come from the scripts.
as_builder() {  # COMMAND...
  local pass=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$tmpfs/home"
    DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-}"
    CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-}"
    bash -c 'umask 077 && exec "$@"' umask-077)
  if [ "$(id -u)" = 0 ]; then
    runuser -u "$builder" -- "${pass[@]}" "$@"
  else
    "${pass[@]}" "$@"
  fi
}

two_releases() {  # [DEB]
  mkdir -p "$source/build"
  disk=$(mktemp -d -p "$source/build")
  tmpfs=$(mktemp -d -p /dev/shm)
  trap 'rm -rf "$disk" "$tmpfs"' EXIT
  [ "$(stat -f -c %T "$tmpfs")" = tmpfs ] && [ "$(stat -c %d "$disk")" != "$(stat -c %d "$tmpfs")" ] ||
    { fail "no tmpfs at /dev/shm, apart from $disk's file system"; return; }
  mkdir "$tmpfs/home"
  if [ "$(id -u)" = 0 ]; then
    id -u "$builder" >/dev/null 2>&1 || useradd --system --no-create-home "$builder"
    echo "the first release by root in $disk, the second by $builder in $tmpfs (tmpfs)"
  else
    echo "not root: both releases by $(id -un), who cannot be another user;" \
      "the first in $disk, the second in $tmpfs (tmpfs)"
  fi
  bash "$source/scripts/release.sh" "$disk/dist" "$disk/build" >"$disk/log" 2>&1 ||
    { cat "$disk/log"; fail "the first release"; return; }
  mkdir "$tmpfs/source"
  cp "$disk"/dist/idscan_*.dsc "$disk"/dist/idscan_*.orig.tar.gz "$disk"/dist/idscan_*.debian.tar.* \
    "$tmpfs/source/"
  [ "$(id -u)" = 0 ] && chown -R "$builder:" "$tmpfs"
  as_builder dpkg-source -x "$tmpfs"/source/idscan_*.dsc "$tmpfs/idscan-$version" >"$tmpfs/log" 2>&1 &&
    as_builder bash "$tmpfs/idscan-$version/scripts/release.sh" "$tmpfs/dist" "$tmpfs/build" \
      >>"$tmpfs/log" 2>&1 || { cat "$tmpfs/log"; fail "the second release"; return; }
  same_files "$disk/dist" "$tmpfs/dist"
  release_holds "$disk/dist"
  release_holds "$tmpfs/dist"
  if [ -n "${1:-}" ]; then
    (cd "$1" && for file in idscan_*_"$(dpkg --print-architecture)".deb idscan_*.dsc \
      idscan_*.orig.tar.gz idscan_*.debian.tar.*; do
      grep -F "  $file" "$disk/dist/SHA256SUMS" | grep -q . || exit
      grep -F "  $file" "$disk/dist/SHA256SUMS" | sha256sum --quiet -c - || exit
    done) && ok "$1's package and source package are the release's" ||
      fail "$1's package or source package is not the release's"
  fi
}

# The release's time is its commit's: a commit whose author's time is not
# its committer's, as a rebase or an applied patch makes, gives its source
# release the committer's. The commit holds this tree's scripts.
commit_time() {
  local clone author=1700000000 committer=1700086400 stamped
  clone=$(mktemp -d)
  git clone -q "$source" "$clone/tree" && cp "$source"/scripts/*.sh "$clone/tree/scripts/" &&
    (cd "$clone/tree" && git add -A && GIT_AUTHOR_DATE="@$author +0000" \
      GIT_COMMITTER_DATE="@$committer +0000" \
      git -c user.name=t -c user.email=t@t commit -q --allow-empty -m "times apart" &&
      env -u SOURCE_DATE_EPOCH bash scripts/source-release.sh "$clone/out") ||
    { fail "a commit with the author's time apart"; rm -rf "$clone"; return; }
  stamped=$(tar -xzOf "$clone/out/idscan-$version.tar.gz" "idscan-$version/SOURCE_DATE_EPOCH")
  [ "$stamped" = "$committer" ] &&
    [ -z "$(TZ=UTC tar --full-time -tvzf "$clone/out/idscan-$version.tar.gz" |
      awk -v t="$(TZ=UTC date -d "@$committer" '+%F %T')" '$4 " " $5 != t')" ] &&
    ok "the source release takes the committer's time, not the author's" ||
    fail "the source release's time is $stamped, not the committer's $committer (the author's $author)"
  rm -rf "$clone"
}

if [ "$1" = compare ]; then
  same_files "$2" "$3"
  [ $failures = 0 ]
  exit
fi
if [ "$1" = dist ]; then
  comparison_holds
  commit_time
  two_releases "${2:-}"
  [ $failures = 0 ]
  exit
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for preset in "$@"; do
  mask=$(umask)
  for n in 1 2; do
    [ $n = 2 ] && umask 077
    cmake -S "$source" -B "$work/$n/$preset" --preset "$preset" >"$work/log" 2>&1 &&
      cmake --build "$work/$n/$preset" --target idscan >>"$work/log" 2>&1 ||
      { cat "$work/log"; exit 1; }
  done
  umask "$mask"
  program=idscan
  [ -f "$work/1/$preset/idscan.exe" ] && program=idscan.exe
  same "$preset" "$work/1/$preset/$program" "$work/2/$preset/$program"
done
[ $failures = 0 ]
