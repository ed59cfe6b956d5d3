#!/bin/bash
# A 32-bit x86 program must run on a processor without SSE2: only the
# SSE2 and AVX2 forms of the searches, which the start-up choice calls only
# where the processor has them, may use vector registers.
#   vector-registers.sh OBJDUMP OBJECT...
# Disassembles the objects and names every other function that uses an
# xmm or ymm register.
set -u
objdump=$1
shift
# The forms' entry points, and what search-vector.h instantiates over their
# vector types where the compiler leaves it out of line.
ns='[(]anonymous namespace[)]::'
allowed="^find_(marker|terminator)_(sse2|avx2)[(]|^$ns((Sse2|Avx2)::|(at_signs|starts_at|any_in_turn|starts_mask|terminator_bytes|terminators|low_bytes|find_(marker|terminator)_with)<${ns}(Sse2|Avx2)[,>])"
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
    print "only the SSE2 and AVX2 searches use vector registers"
  }'
