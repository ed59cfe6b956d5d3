#!/bin/bash
# Counts the guest instructions that each Linux processor's static program
# executes per input byte under qemu-user, with its own search form and
# with the plain one (a build with IDSCAN_PLAIN_SEARCH), over three
# corpora: the processor's own libc and libstdc++ (as Debian's cross
# packages ship them), random bytes and C headers. Prints the table in
# Markdown, then a check of the count against callgrind on x86-64.
#   bench/insns.sh [BEFORE]
# BEFORE, a source tree of another version (git archive's), adds its own
# form's figures before this one's.
# Needs qemu-user with plugins (Debian's has them), the cross compilers of
# the linux-* presets and valgrind. The count comes from bench/insn_count.cc,
# built here; a run over an empty file, the start-up, is taken off.
set -euo pipefail
before=${1:+$(realpath "$1")}
cd "$(dirname "$0")"
export LC_ALL=C
out=out/insns
mkdir -p "$out"
g++ -O2 -std=c++17 -shared -fPIC -o out/insn_count.so insn_count.cc
g++ -O2 -std=c++17 -o out/corpus corpus.cc
[ -f $out/random ] || out/corpus random 16 >$out/random
if [ ! -f $out/headers ]; then
  find /usr/include -type f -name '*.h' | sort | xargs cat 2>/dev/null |
    head -c 16M >$out/headers.tmp || true
  mv $out/headers.tmp $out/headers
fi
: >$out/empty

# Each processor: its qemu, the processor model that runs it (x86-64's
# default has no AVX2), where its libraries are, and its own form's name.
declare -A qemu=([x86_64]=x86_64 [i686]=i386 [aarch64]=aarch64 [armhf]=arm
  [s390x]=s390x [ppc64el]=ppc64le [riscv64]=riscv64)
declare -A cpu=([x86_64]=max)
declare -A libs=([x86_64]=/usr/lib/x86_64-linux-gnu [i686]=/usr/i686-linux-gnu/lib
  [aarch64]=/usr/aarch64-linux-gnu/lib [armhf]=/usr/arm-linux-gnueabihf/lib
  [s390x]=/usr/s390x-linux-gnu/lib [ppc64el]=/usr/powerpc64le-linux-gnu/lib
  [riscv64]=/usr/riscv64-linux-gnu/lib)
declare -A form=([x86_64]=AVX2 [i686]=SSE2 [aarch64]=NEON [armhf]=NEON
  [s390x]="none (memchr)" [ppc64el]=VSX [riscv64]="64-bit words")
arches="x86_64 i686 aarch64 armhf s390x ppc64el riscv64"
corpora="libs random headers"

# build ARCH KIND: the static program, with its own form (own), plain, or
# BEFORE's own form (before).
build() {
  local dir=../build/insns-$2-$1 plain=OFF src=..
  [ "$2" = plain ] && plain=ON
  [ "$2" = before ] && src=$before
  cmake --preset "linux-$1" -S "$src" -B "$dir" -DIDSCAN_TESTS=OFF \
    -DIDSCAN_PLAIN_SEARCH=$plain >/dev/null
  cmake --build "$dir" --target idscan >/dev/null
  echo "$dir/idscan"
}

# count ARCH PROGRAM FILE: guest instructions of one run.
count() {
  local log=$out/plugin.log
  rm -f $log
  env ${cpu[$1]:+QEMU_CPU=${cpu[$1]}} "qemu-${qemu[$1]}" -d plugin -D $log \
    -plugin out/insn_count.so "$2" "$3" >/dev/null
  sed -n 's/^insns: //p' $log
}

# per_byte ARCH PROGRAM FILE: instructions per byte, start-up taken off.
per_byte() {
  local start all
  start=$(count "$1" "$2" $out/empty)
  all=$(count "$1" "$2" "$3")
  awk -v a="$all" -v s="$start" -v n="$(stat -c %s "$3")" \
    'BEGIN { printf "%.3f", (a - s) / n }'
}

kinds="plain${before:+ before} own"
title="| processor | form"
for corpus in "libc and libstdc++" "random bytes" "C headers"; do
  title+=" | $corpus: plain${before:+ | its form before} | its form"
done
title+=" | \`@\` per KiB in its libraries |"
echo "$title"
echo "$title" | sed 's/[^|]*|/---|/g; s/^---//'
for arch in $arches; do
  lib=$out/libs-$arch
  cat "$(readlink -f "${libs[$arch]}/libc.so.6")" \
    "$(readlink -f "${libs[$arch]}/libstdc++.so.6")" >"$lib"
  declare -A program=()
  for kind in $kinds; do
    program[$kind]=$(build "$arch" "$kind")
  done
  row="| $arch | ${form[$arch]}"
  for corpus in $corpora; do
    file=$out/$corpus
    [ "$corpus" = libs ] && file=$lib
    for kind in $kinds; do
      row+=" | $(per_byte "$arch" "${program[$kind]}" "$file")"
    done
  done
  ats=$(tr -cd @ <"$lib" | wc -c)
  row+=" | $(awk -v a="$ats" -v n="$(stat -c %s "$lib")" \
    'BEGIN { printf "%.1f", a * 1024 / n }') |"
  echo "$row"
done

# The same x86-64 program and file, whole runs, counted by callgrind on
# this machine (its AVX2 form where the processor has AVX2).
x86=../build/insns-own-x86_64/idscan
plugin=$(count x86_64 "$x86" $out/libs-x86_64)
valgrind --tool=callgrind --callgrind-out-file=$out/callgrind.out \
  "$x86" $out/libs-x86_64 >/dev/null 2>$out/callgrind.log
callgrind=$(sed -n 's/^summary: //p' $out/callgrind.out)
awk -v p="$plugin" -v c="$callgrind" 'BEGIN {
  printf "\nx86-64, libc and libstdc++, whole run: %d instructions counted here, %d by callgrind (%+.2f %%)\n",
    p, c, (p - c) * 100 / c }'
