#!/bin/bash
# Holds each archive of a release to what its documents promise: its
# README and notices name the version, never a placeholder; the notices
# give each runtime's Debian source and version, and the whole text of
# every licence they point to: the LGPL 2.1 where the GNU C Library is
# linked in, the GPL 3 and GCC's runtime exception where GCC's runtime
# is; a Windows program's notices name no C library, as it takes its
# own from Windows. The user's README's commands, run as written in the
# unpacked folder of this machine's archive, print what it shows; the
# README's download command says what is wrong where it cannot pick.
#   archive-documents.sh DIST VERSION
set -u
dist=$(realpath "$1") version=$2
failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
licences=/usr/share/common-licenses

# Folder DIR, unpacked from archive NAME, and its notices.
documents_hold() {  # NAME DIR
  local name=$1 dir=$2 notices=$2/THIRD-PARTY-NOTICES.txt text entries
  if grep -nw VERSION "$dir/README.md" "$notices"; then
    fail "$name: a placeholder where the version belongs"
  else
    ok "$name: README and notices name the version"
  fi
  entries=$(grep -c '^== ' "$notices")
  if [ "$entries" -gt 0 ] && [ "$(grep -A1 '^== ' "$notices" |
    grep -Ec '^   from the Debian source package [^ ]+ [0-9][^ ]*$')" = "$entries" ]; then
    ok "$name: each of its $entries runtimes named with its Debian source and version"
  else
    fail "$name: a runtime named without its Debian source and version"
  fi
  for text in $(grep -o "$licences/[A-Za-z0-9.+-]*[A-Za-z0-9+]" "$notices" | sort -u); do
    grep -qx "==== $(realpath "$text")" "$notices" ||
      fail "$name: points to $text but does not hold its text"
  done
  case $name in
  *-Linux-*)
    grep -q '^== libc6-dev' "$notices" && grep -qx "==== $licences/LGPL-2.1" "$notices" &&
      ok "$name: names the GNU C Library and holds the LGPL 2.1" ||
      fail "$name: the GNU C Library or the LGPL 2.1 missing" ;;
  *-windows-*)
    sed '/^==== /,$d' "$notices" | grep -Eq '^== libc6|GNU C Library' &&
      fail "$name: names the GNU C Library, which a Windows program does not hold" ||
      ok "$name: names no C library of its own" ;;
  esac
  if grep -Eq '^== (lib)?(gcc|g\+\+|stdc)' "$notices"; then
    grep -qx "==== $licences/GPL-3" "$notices" &&
      grep -q '^GCC RUNTIME LIBRARY EXCEPTION' "$notices" &&
      ok "$name: GCC's runtime with the GPL 3 and its exception" ||
      fail "$name: GCC's runtime without the GPL 3 or its exception"
  fi
}

for archive in "$dist/idscan-$version"-Linux-*.tar.gz "$dist/idscan-$version"-windows-*.zip; do
  case $archive in
  *.zip) name=$(basename "$archive" .zip) && unzip -q "$archive" -d "$work" ;;
  *) name=$(basename "$archive" .tar.gz) && tar -xzf "$archive" -C "$work" ;;
  esac
  documents_hold "$name" "$work/$name"
done

# The README's commands shown with what they print: in its code blocks,
# each line "$ COMMAND" followed by its standard output and error, up to
# the next such line or the block's end.
name=idscan-$version-Linux-$(uname -m)
readme=$work/$name/README.md
if [ -f "$readme" ]; then
  awk '/^```$/ { if (on) print; on = !on; next } on' "$readme" >"$work/shown"
  grep -q '^\$ ' "$work/shown" || fail "$name: README shows no command to check"
  while IFS= read -r line; do
    case $line in
    '$ '*)
      command=${line#\$ }
      (cd "$work/$name" && bash -c "$command" >"$work/printed" 2>&1)
      awk -v c="$line" '$0 == c { on = 1; next } on && /^(\$ |```$)/ { exit } on' \
        "$work/shown" >"$work/expected"
      cmp -s "$work/printed" "$work/expected" && ok "$name: README's $command" ||
        { fail "$name: README's $command printed:"; cat "$work/printed"; } ;;
    esac
  done <"$work/shown"
  sums=$(grep -m1 '^sha256sum ' "$readme" | sed 's/ *#.*//')
  (cd "$dist" && bash -c "$sums" | grep -q "^$name.tar.gz: OK$") &&
    ok "README's $sums, in the release's folder" || fail "README's $sums, in the release's folder"
  (cd "$work/$name" && MANPAGER=cat man -l idscan.1 | grep -q '^NAME') &&
    ok "$name: README's man -l idscan.1" || fail "$name: man -l idscan.1 shows no manual"
else
  echo "no archive for $(uname -m) here: the README's commands are not run"
fi
# The README's download command where it cannot simply pick: on a machine
# with no build, with two versions in one folder, and with another
# release's SHA256SUMS. uname answers as the machine named.
command=$(awk '/^<!-- test\/scripts\/reproducible.sh runs the line below/ { on = 1 }
  on && /^f=/ { print; exit }' "$(dirname "$0")/../../README.md")
download() {  # MACHINE FOLDER: runs the command there, its errors in $work/said
  mkdir -p "$work/bin"
  printf '#!/bin/sh\n[ "$1" = -s ] && echo Linux || echo %s\n' "$1" >"$work/bin/uname"
  chmod +x "$work/bin/uname"
  (cd "$2" && PATH=$work/bin:$PATH sh -c "$command" >"$work/printed" 2>"$work/said")
}
own=$dist/idscan-$version-Linux-x86_64.tar.gz
mkdir "$work/none" "$work/two" "$work/old"
cp "$dist"/* "$work/none/"
if download i586 "$work/none"; then
  fail "download command on i586: did not fail"
elif [ "$(cat "$work/said")" = "no idscan build for Linux i586 (uname -s, uname -m) in this folder" ]; then
  ok "download command on i586: fails, saying there is no build for Linux i586"
else
  fail "download command on i586 said: $(cat "$work/said")"
fi
# Versions 9 and 10, which only a version sort orders.
for v in 9.0.0 10.0.0; do cp "$own" "$work/two/idscan-$v-Linux-x86_64.tar.gz"; done
(cd "$work/two" && sha256sum -- * >SHA256SUMS)
if download x86_64 "$work/two" && [ "$(cat "$work/printed")" = "idscan-10.0.0-Linux-x86_64.tar.gz: OK" ]; then
  ok "download command with versions 9.0.0 and 10.0.0: takes 10.0.0"
else
  fail "download command with versions 9.0.0 and 10.0.0: $(cat "$work/printed" "$work/said")"
fi
cp "$work/two"/idscan-*.tar.gz "$work/old/" && grep -F "  idscan-9.0.0-" "$work/two/SHA256SUMS" >"$work/old/SHA256SUMS"
if ! download x86_64 "$work/old" &&
  [ "$(cat "$work/said")" = "SHA256SUMS has no line for idscan-10.0.0-Linux-x86_64.tar.gz: take the SHA256SUMS of its release" ]; then
  ok "download command with an older release's SHA256SUMS: fails, naming the file"
else
  fail "download command with an older release's SHA256SUMS said: $(cat "$work/said")"
fi
[ "$failures" = 0 ]
