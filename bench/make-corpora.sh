#!/bin/bash
# Makes the benchmark corpora in bench/corpus (about 2.8 GiB), the same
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
# Memory only: a text far longer than any buffer.
[ -f corpus/long-text-512 ] || out/corpus long-text 512 >corpus/long-text-512
ls -l corpus
