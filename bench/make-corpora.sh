#!/bin/bash
# Makes the benchmark corpora in bench/corpus (about 3 GiB), the same
# bytes on every run on the same machine.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p corpus out
g++ -O2 -std=c++17 -o out/corpus corpus.cc

# 1 GiB of this system's own programs and libraries, in name order.
if [ ! -f corpus/programs ]; then
  find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +16k \
    | LC_ALL=C sort | xargs cat 2>/dev/null | head -c 1G >corpus/programs.tmp || true
  mv corpus/programs.tmp corpus/programs
fi
for kind in random at-dense marker-dense long-text; do
  [ -f corpus/$kind ] || out/corpus $kind 256 >corpus/$kind
done
# 20,000 small files (under 64 KiB) of this system's data and headers, the
# cost per file; copied, so that they stay the same while the system
# changes.
if [ ! -d corpus/small ]; then
  mkdir -p corpus/small.tmp
  find /usr/share /usr/include -type f -size -64k -size +0 2>/dev/null |
    LC_ALL=C sort >corpus/small.list || true
  n=0
  while IFS= read -r f && [ $n -lt 20000 ]; do
    n=$((n + 1))
    cp "$f" "corpus/small.tmp/$(printf %05d "$n")"
  done <corpus/small.list
  mv corpus/small.tmp corpus/small
fi
# Memory only: a text far longer than any buffer.
[ -f corpus/long-text-512 ] || out/corpus long-text 512 >corpus/long-text-512
ls -l corpus
