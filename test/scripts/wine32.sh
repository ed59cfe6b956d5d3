#!/bin/bash
# Runs a 32-bit Windows program on a machine whose kernel runs no 32-bit
# code: Debian's 32-bit wine under qemu-i386 user-mode emulation, both
# unpacked into a private folder. Nothing i386 is installed on the host and
# no dpkg architecture or binfmt_misc entry is added.
#
#   wine32.sh PROGRAM.exe [ARG...]
#   wine32.sh --start [SECONDS] | --stop
#                  (a session that stays, for many runs: for ever, or
#                  SECONDS after its last program has ended)
#   wine32.sh --mirror [APT_ETC_FOLDER [CODENAME]]   (the mirror it would use)
#
# The first run sets everything up (a minute or two, about 200 MB
# downloaded from the Debian mirror in this machine's apt sources, or from
# IDSCAN_WINE32_MIRROR) and logs it to
# $root/setup.log; it is safe to run twice, and by two runs at once.
# Standard input, output, error and the exit status pass through unchanged.
# QEMU_CPU picks the emulated processor: Nehalem has SSE2 but no AVX.
#
# Needs wine64 (its wineserver64 serves the 32-bit wine too, so the versions
# must match), apt-get, dpkg and flock.
set -euo pipefail
root=${IDSCAN_WINE32_ROOT:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/idscan-wine32}
wineserver=/usr/lib/wine/wineserver64
sysroot=$root/sysroot
loader=$sysroot/usr/lib/wine/wine
# wine starts its helpers by running <loader's folder>/<its argv[0]>: a
# script of that name there runs them under qemu again.
reentry=wine-qemu

# The Debian archive this machine's apt takes the host's packages from:
# the first source over http(s) with this release's own suite (not its
# updates, security or backports) and component main, as apt itself reads
# the sources, one-line or deb822, whatever else they list (a local file:
# repository, a vendor's, a PPA). IDSCAN_WINE32_MIRROR names another.
#   mirror [APT_ETC_FOLDER [CODENAME]]
mirror() {
  if [ -n "${IDSCAN_WINE32_MIRROR:-}" ]; then
    echo "$IDSCAN_WINE32_MIRROR"
    return
  fi
  local etc=${1:-/etc/apt}
  local codename=${2:-$(. /etc/os-release && echo "$VERSION_CODENAME")}
  apt-get -o Dir::Etc="$etc" -o Dir::State::Lists="$root/no-lists" \
    indextargets --no-release-info \
    --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 2>/dev/null |
    awk -v codename="$codename" '
      $1 ~ /^https?:/ && $2 == codename && $3 == "main" {
        sub(/\/$/, "", $1); print $1; exit
      }'
}

setup() {
  set -x
  local codename version apt
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  version=$(dpkg-query -W -f='${Version}' wine64)
  rm -rf "$root/apt" "$sysroot" "$root/qemu" "$root/prefix"
  mkdir -p "$root/apt/state/lists/partial" "$root/apt/cache/archives/partial"
  : >"$root/apt/status"
  local m
  m=$(mirror)
  [ -n "$m" ] || { echo "no Debian mirror in the apt sources"; return 1; }
  echo "$m" >"$root/mirror"
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  printf 'deb [signed-by=%s] %s %s main\n' \
    "$keyring" "$m" "$codename" "$keyring" "$m" "$codename-backports" \
    >"$root/apt/sources.list"
  apt=(-o "Dir::State=$root/apt/state" -o "Dir::State::status=$root/apt/status"
    -o "Dir::Cache=$root/apt/cache" -o "Dir::Etc::SourceList=$root/apt/sources.list"
    -o Dir::Etc::SourceParts=/dev/null -o APT::Architecture=i386
    -o APT::Architectures::=i386 -o APT::Architectures::=amd64
    -o Debug::NoLocking=1 -o APT::Install-Recommends=0
    -o APT::Sandbox::User=root)
  apt-get "${apt[@]}" update
  apt-get "${apt[@]}" install --download-only -y \
    "wine32:i386=$version" "libwine:i386=$version"
  # qemu 10 from backports: older ones take wine's start-up address-space
  # reservation as a hint and spend a minute in mmap calls per process.
  (cd "$root/apt/cache/archives" &&
    apt-get "${apt[@]}" download libz-mingw-w64 \
      "qemu-user:amd64/$codename-backports")
  mkdir -p "$sysroot" "$root/qemu"
  local deb
  for deb in "$root"/apt/cache/archives/*_i386.deb "$root"/apt/cache/archives/*_all.deb; do
    dpkg -x "$deb" "$sysroot"
  done
  dpkg -x "$root"/apt/cache/archives/qemu-user_*_amd64.deb "$root/qemu"

  # What libwine's install script does: user32.dll needs zlib1.dll, made a
  # wine builtin from the mingw build of zlib.
  local in out
  in=$(ls "$sysroot"/usr/i686-w64-mingw32/lib/zlib*.dll)
  out=$sysroot/usr/lib/i386-linux-gnu/wine/i386-windows/$(basename "$in")
  { head -c 64 "$in"; printf 'Wine builtin DLL'; head -c 16 /dev/zero
    tail -c +97 "$in"; } >"$out"

  # The emulated loader must find the sysroot's libraries, not the host's.
  echo 'include /etc/ld.so.conf.d/*.conf' >"$sysroot/etc/ld.so.conf"
  ldconfig -r "$sysroot"

  cat >"$sysroot/usr/lib/wine/$reentry" <<SCRIPT
#!/bin/sh
exec "$root/qemu/usr/bin/qemu-i386" -L "$sysroot" -0 $reentry "$loader" "\$@"
SCRIPT
  chmod +x "$sysroot/usr/lib/wine/$reentry"
  run_wine wineboot --init
  "$wineserver" -k || true
  touch "$root/ready"
}

wine_env() {
  export WINEPREFIX=$root/prefix WINEARCH=win32 WINELOADERNOEXEC=1
  export WINESERVER=$wineserver WINEDEBUG=${WINEDEBUG:--all}
}

run_wine() {
  wine_env
  "$sysroot/usr/lib/wine/$reentry" "$@"
}

case ${1:-} in
--mirror)
  shift
  mirror "$@"
  exit
  ;;
--setup)
  setup
  exit
  ;;
--stop)
  WINEPREFIX=$root/prefix "$wineserver" -k 2>/dev/null || true
  exit 0
  ;;
esac
if [ ! -e "$root/ready" ]; then
  mkdir -p "$root"
  (
    flock 9
    [ -e "$root/ready" ] || bash "$0" --setup >"$root/setup.log" 2>&1 || true
  ) 9>"$root/lock"
  [ -e "$root/ready" ] || {
    echo "wine32.sh: setup failed with the mirror $(cat "$root/mirror" 2>/dev/null || echo '(none found)');" \
      "IDSCAN_WINE32_MIRROR names another; see $root/setup.log" >&2
    exit 125
  }
fi
if [ "${1:-}" = --start ]; then
  # A session that stays, started apart from any test's output: each later
  # run then takes about a second instead of starting wine afresh. Its
  # helper programs hold the standard streams they were started with.
  export WINEPREFIX=$root/prefix
  "$wineserver" "-p${2:-}" </dev/null >/dev/null 2>&1 || true
  run_wine wineboot </dev/null >/dev/null 2>&1
  exit 0
fi
# In this process, so that a signal sent to it reaches the program: wine
# turns SIGINT into Ctrl-C.
wine_env
exec "$sysroot/usr/lib/wine/$reentry" "$@"
