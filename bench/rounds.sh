# Sourced by the benches. rounds_of ROUNDS RUNS JSON NAME COMMAND [NAME
# COMMAND ...]: ROUNDS rounds of hyperfine, each running every command RUNS
# times after a warm-up, the commands' order turned by one each round, so
# that none always runs in the wake of another; round N's times go to
# JSON.N.json.
rounds_of() {
  local rounds=$1 runs=$2 json=$3
  shift 3
  local commands=("$@") count=$(($# / 2)) round i j args
  for round in $(seq "$rounds"); do
    args=()
    for i in $(seq 0 $((count - 1))); do
      j=$(((i + round - 1) % count))
      args+=(-n "${commands[2 * j]}" "${commands[2 * j + 1]}")
    done
    hyperfine -i -w 1 -r "$runs" --export-json "$json.$round.json" \
      "${args[@]}" >/dev/null
  done
}
