#!/bin/bash
# A 32-bit x86 program must run on a processor without SSE2: only the
# searches chosen at start-up may use vector registers.
#   vector-registers.sh OBJDUMP OBJECT...
# Disassembles the objects and names every other function that uses an
# xmm or ymm register.
set -u
objdump=$1
shift
allowed='find_(marker|terminator)_(sse2|avx2)|[(]anonymous namespace[)]::(Sse2|Avx2|equal_at|starts_at|any_starts|starts_mask|terminators|find_(marker|terminator)_with)'
# A generator expression hands a list of objects over as one argument.
objects=()
for arg in "$@"; do
  IFS=';' read -ra some <<<"$arg"
  objects+=("${some[@]}")
done
"$objdump" -d -C --no-show-raw-insn "${objects[@]}" | awk -v allowed="$allowed" '
  /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
  /%[xy]mm[0-9]/ && name !~ allowed { bad[name] = 1 }
  END {
    for (f in bad) { print "uses vector registers: " f; n++ }
    if (n > 0) exit 1
    print "only the dispatched searches use vector registers"
  }'
