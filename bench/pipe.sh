#!/bin/bash
# Marker-dense lines into a pipe, where every write holds at most PIPE_BUF
# bytes of whole lines: idscan against grep -o, and against another build
# of idscan if one is given (the one before a change).
#   bench/pipe.sh [OTHER_IDSCAN]
# Needs hyperfine and strace.
set -euo pipefail
cd "$(dirname "$0")"
export LC_ALL=C
cmake --preset release -S .. >/dev/null
cmake --build ../build/release -j "$(nproc)" >/dev/null
./make-corpora.sh >/dev/null
idscan=$(realpath ../build/release/idscan)
file=corpus/marker-dense
commands=(-n idscan "$idscan $file | cat >/dev/null"
  -n grep-o "grep -a -o -P '@\\(#\\)\\K[^\\x00\\n\\r]*' $file | cat >/dev/null")
if [ $# -gt 0 ]; then
  commands+=(-n other "$1 $file | cat >/dev/null")
fi
hyperfine -w 1 -r 10 "${commands[@]}"
# Writes, and the most bytes in one.
strace -e trace=write -o out/pipe.strace "$idscan" $file | cat >/dev/null
awk '{n++; if ($NF > most) most = $NF} END {print n " writes, at most " most " bytes"}' out/pipe.strace
