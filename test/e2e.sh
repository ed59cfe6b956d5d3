#!/bin/bash
# End-to-end cases: run the built program and compare its standard output,
# standard error and exit status byte for byte.
#
#   e2e.sh PROGRAM [CASE...]    (no CASE: every case but those slow by design)
#
# IDSCAN_LAUNCHER runs the program through an emulator (qemu, wine, valgrind);
# IDSCAN_EOL=crlf expects Windows line ends; IDSCAN_PLATFORM=windows skips
# POSIX-only cases and runs the Windows-only ones (e2e-windows.sh);
# IDSCAN_CASES=cpu runs only the cases that can differ by processor.
#
# Each case's facts are on the line above it, "# facts:" and any of:
#   deadline=N  seconds it may take natively (10 if not given)
#   posix       POSIX notions (/dev/stdin, descriptor limits, signals, FIFOs
#               read as their data arrives); not run on Windows
#   native      not run through a launcher: it sets a descriptor limit too
#               low for an emulator's own, or spreads a lot over many runs
#   shim        places a signal with the shim (IDSCAN_SHIM, native Linux)
#   slow        slow by design: run only when named
#   cpu         what it shows can differ by processor (the scan through the
#               whole program, and a few of the road's cases): run by every
#               emulated processor too; the rest run once per platform
set -u
export LC_ALL=C

prog=$(realpath "$1")
shift
launcher=${IDSCAN_LAUNCHER:-}
# wine turns argument bytes into Windows' UTF-16 by the locale's character set.
[ -n "$launcher" ] && launcher="env LC_ALL=C.UTF-8 $launcher"
eol=${IDSCAN_EOL:-lf}
platform=${IDSCAN_PLATFORM:-posix}
here=$(cd "$(dirname "$0")" && pwd)

declare -A facts
while read -r name line; do
  facts[$name]=$line
done < <(awk '/^# facts:/ { f = substr($0, 10); next }
  /^case_[a-z0-9_]+\(\) \{/ { sub(/\(\).*/, ""); print $0 " " f }
  { f = "" }' "$here/e2e.sh" "$here/e2e-windows.sh")
has() { [[ " ${facts[$1]:-} " == *" $2 "* ]]; }

# Each case has a deadline of its own, so that one that hangs fails at
# once, naming itself: its own, five times that through an emulator, ten
# times through valgrind, IDSCAN_SLOWER times for a build that runs slower
# of itself (the sanitizers'), and all of that times how much slower this
# machine is than an idle one right now (busy_factor);
# IDSCAN_RUN_TIMEOUT, where set, instead.
if [ -n "${IDSCAN_SLOWER:-}" ]; then
  slower=$IDSCAN_SLOWER
elif [ -z "$launcher" ]; then
  slower=1
elif [[ $launcher == *valgrind* ]]; then
  slower=10
else
  slower=5
fi
[ -n "$launcher" ] && export IDSCAN_MARGIN=10  # the harness's time to start and to end a run
deadline_of() {
  local own
  own=$(sed -n 's/.*\bdeadline=\([0-9]*\).*/\1/p' <<<"${facts[$1]:-}")
  echo "${IDSCAN_RUN_TIMEOUT:-$((${own:-10} * slower * busy))}"
}

# How much slower than an idle machine this one runs a process now: the
# wall time of a short spin over the processor time it got, rounded up.
# Two other busy processes per core make it about 3.
busy_factor() {
  python3 -c '
import math, time
wall, cpu = time.perf_counter(), time.process_time()
while time.perf_counter() - wall < 0.3:
    pass
print(min(10, max(1, math.ceil((time.perf_counter() - wall) / (time.process_time() - cpu) - 0.2))))'
}

# Whether this run leaves the case out, and why.
left_out() {
  local c=$1
  if [ "$platform" != posix ] && has "$c" posix; then
    echo "POSIX only"
  elif [ -n "$launcher" ] && has "$c" native; then
    echo "native only"
  elif [ -z "${IDSCAN_SHIM:-}" ] && has "$c" shim; then
    echo "no signal shim"
  elif [ "${IDSCAN_CASES:-}" = cpu ] && ! has "$c" cpu; then
    echo "the same on every processor"
  else
    return 1
  fi
}

# A run within a case stops at the case's deadline too.
limit="timeout -k 2 ${IDSCAN_CASE_DEADLINE:-60}"

failures=0

# Runs the program with the given arguments from the case's folder.
run() {
  $limit $launcher "$prog" "$@" >out 2>err
  echo $? >status
}

# Writes printf FORMAT with each line end as the platform writes it.
render() {
  if [ "$eol" = crlf ]; then
    printf "$1" | sed 's/$/\r/'
  else
    printf "$1"
  fi
}

# Compares the last run with the expected standard output and standard
# error (printf formats, or `elsewhere` where the case sent that stream
# elsewhere and compares it in its own way, if at all); the status must be
# 0. A table's cases name their row in `row`.
check() {
  local ok=1 stream want
  for stream in out err; do
    want=$1
    shift
    [ "$want" = elsewhere ] && continue
    render "$want" >"want_$stream"
    cmp -s "$stream" "want_$stream" || {
      ok=0
      echo "  ${row:+$row: }std$stream differs:"
      od -c "$stream" | head -5
      echo "  wanted:"
      od -c "want_$stream" | head -5
    }
  done
  [ "$(cat status)" = 0 ] || { ok=0; echo "  ${row:+$row: }status $(cat status)"; }
  [ $ok = 1 ] || failures=$((failures + 1))
  return 0
}

harness() { python3 "$here/harness.py" "$@"; }

# Counts a failure of a case that compares in its own way, and says why.
fail() {
  echo "  $*"
  failures=$((failures + 1))
}

# For cases that compare in their own way: the status must be 0.
check_status_only() {
  [ "$(cat status)" = 0 ] || fail "status $(cat status)"
}

mk() { printf "$2" >"$1"; }

# Writes 2000 marker lines, about 44 KiB, to standard output.
many_lines() {
  local i
  for i in $(seq 2000); do printf '@(#)line %s of many\n' "$i"; done
}

# Arguments are paths and nothing else, each tried in order, with a
# diagnostic for each that cannot be opened. A row: its name, its
# arguments as the shell reads them, the standard output and standard
# error it gives (printf formats).
# facts: cpu
case_arguments_are_paths() {
  mk sample.bin 'x@(#)abc\ndef'
  mk -- '@(#)dashdash\n'
  mkdir d
  mk f '@(#)f\n'
  mk a.bin '@(#)a\n'
  mk abc '@(#)expanded\n' # a Windows runtime that expanded a?c would scan it
  mk '100%s%n.bin' '@(#)pct\n'
  local row args want_out want_err
  while IFS='|' read -r row args want_out want_err; do
    eval "set -- $args"
    run "$@"
    check "$want_out" "$want_err"
  done <<'ROWS'
no arguments|||
a missing path, then a readable one|missing.bin sample.bin|\tabc\n|could not open missing.bin\n
the empty string|""||could not open \n
options are paths|-h -- - --help|\tdashdash\n|could not open -h\ncould not open -\ncould not open --help\n
a directory|d f|\tf\n|could not open d\n
wildcards are not expanded|'*.bin' 'a?c' a.bin|\ta\n|could not open *.bin\ncould not open a?c\n
percent signs|'%s%n%d%x' '100%s%n.bin'|\tpct\n|could not open %%s%%n%%d%%x\n
ROWS
  row=
}

# The scan through the whole program where processors could differ: a
# marker and a text across the read block's end, a text across several
# blocks, and markers at every offset of a vector.
# facts: cpu
case_block_and_vector_edges() {
  EOL=$eol python3 - <<'PY'
import os, re
block = 512 * 1024
data = bytearray(b"x" * (block - 2) + b"@(#)edge\n")
data += b"x" * (block - len(data) % block - 6) + b"@(#)across\0"
data += b"@(#)" + bytes(ord("a") + i % 26 for i in range(3 * block)) + b"\r"
for i in range(70):
    data += b"y" * i + b"@(#)v%d\0" % i + b"@(#)" * (i % 3)
end = re.compile(rb"[\0\n\r]")
want, at = bytearray(), 0
while (m := data.find(b"@(#)", at)) >= 0:
    t = end.search(data, m + 4)
    stop = t.start() if t else len(data)
    want += b"\t" + data[m + 4:stop] + (b"\r\n" if os.environ["EOL"] == "crlf" else b"\n")
    at = stop + 1
open("edges", "wb").write(data)
open("want_out", "wb").write(want)
PY
  run edges
  check elsewhere ""
  cmp -s out want_out || fail "stdout differs from byte $(cmp out want_out | awk '{print $5}')"
}

case_same_path_twice() {
  mk a '@(#)one\0@(#)two'
  run a a
  check '\tone\n\ttwo\n\tone\n\ttwo\n' ""
}

# facts: cpu
case_files_run_together() {
  mk a 'x@('
  mk b '#)y\n@(#)b1'
  mk c 'nothing here'
  mk d '@(#)d1\r\n'
  run a b c d
  check '\tb1\n\td1\n' ""
}

# facts: cpu
case_bytes_pass_unchanged() {
  mk raw '@(#)\377\376\001z\032q\t"b>c\\d\n@(#)\200'
  run raw
  check '\t\377\376\001z\032q\t"b>c\\d\n\t\200\n' ""
}

# facts: cpu
case_text_at_end_of_file() {
  mk t 'junk@(#)'
  mk u '@(#)last words'
  run t u
  check '\t\n\tlast words\n' ""
}

case_fifo() {
  mkfifo pipe
  (printf 'a@(#)from a fifo\nb' >pipe) &
  local writer=$!
  run pipe
  # A program that never opened the FIFO must not leave the writer waiting.
  kill $writer 2>/dev/null
  wait $writer
  check '\tfrom a fifo\n' ""
}

# facts: posix
case_stdin_and_devices() {
  printf '@(#)via stdin\n' | $limit $launcher "$prog" /dev/stdin /dev/null >out 2>err
  echo $? >status
  check '\tvia stdin\n' ""
}

case_output_that_takes_nothing() {
  # A full device, a closed descriptor, a file past the size limit: the
  # reports are lost, but every path is still tried and told of, and the
  # status is 0.
  mk f '@(#)lost\n'
  many_lines >big
  local row
  for row in full-device closed past-size-limit; do
    case $row in
    full-device) $limit $launcher "$prog" f missing f >/dev/full 2>err ;;
    closed) $limit $launcher "$prog" f missing f >&- 2>err ;;
    past-size-limit)
      # A file size limit is a POSIX notion.
      [ "$platform" = posix ] || continue
      (ulimit -f 1 && exec $limit $launcher "$prog" big missing big >lost 2>err)
      ;;
    esac
    echo $? >status
    check elsewhere 'could not open missing\n'
  done
}

case_reader_goes_away() {
  # Far more output than a pipe holds, read by a reader that stops at once.
  many_lines >big
  for i in 1 2 3 4 5 6 7 8; do cat big; done >bigger
  $limit $launcher "$prog" bigger bigger missing 2>err | head -c 1 >/dev/null
  echo "${PIPESTATUS[0]}" >status
  check elsewhere 'could not open missing\n'
}

# facts: posix
case_read_error_ends_that_file_only() {
  # Opening works, but the first read fails.
  mk f '@(#)after\n'
  run /proc/self/mem f
  check '\tafter\n' ""
}

# facts: posix
case_hostile_paths() {
  mk 'line
feed' '@(#)lf in name\n'
  run 'line
feed' 'no
such' / '%s%n' -
  check '\tlf in name\n' 'could not open no\nsuch\ncould not open /\ncould not open %%s%%n\ncould not open -\n'
}

# facts: posix native
case_thousands_of_paths_few_descriptors() {
  mk f '@(#)x\n'
  local args=() i
  for i in $(seq 3000); do args+=(f missing); done
  (ulimit -n 16 && run "${args[@]}")
  [ "$(grep -c . out)" = 3000 ] && [ "$(grep -c . err)" = 3000 ] && [ "$(cat status)" = 0 ] ||
    fail "$(grep -c . out) lines, $(grep -c . err) diagnostics, status $(cat status)"
}

# facts: deadline=20
case_file_growing_while_scanned() {
  local i
  for i in $(seq 1000); do printf '@(#)growing %05d end\n' "$i"; done >log
  (for i in $(seq 1001 40000); do printf '@(#)growing %05d end\n' "$i"; done >>log) &
  run log log log
  wait
  # Every line whole, but perhaps the last of each scan, which may end
  # where the writer had got to.
  local bad
  bad=$(grep -a -v -c -E $'^\tgrowing [0-9]{5} end\r?$' out)
  if [ "$(cat status)" != 0 ] || [ -s err ] || [ "$bad" -gt 3 ] || [ "$(grep -c . out)" -lt 3000 ]; then
    fail "status $(cat status), $bad odd lines of $(grep -c . out)"
  fi
}

# facts: posix
case_unreadable_file() {
  # Needs root to switch to an unprivileged user; CI runs as root.
  if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
    echo "  (not root: skipped)"
    return
  fi
  mk secret '@(#)hidden\n'
  mk open '@(#)shown\n'
  chmod 000 secret
  chmod 644 open
  # The user must reach the program and the folder.
  cp "$prog" ./idscan-copy
  chmod 755 .. . idscan-copy
  setpriv --reuid=nobody --regid=nogroup --clear-groups $launcher ./idscan-copy secret open >out 2>err
  echo $? >status
  check '\tshown\n' 'could not open secret\n'
}

# A terminal turns escaping on, for report lines and diagnostics alike; a
# file or a pipe leaves it off. (The rules themselves are the sink's.)
# facts: posix
case_terminal_escapes_and_a_pipe_does_not() {
  mk f '@(#)\033]0;title\007\302\233v1\n'
  local path
  path=$(printf 'no\033[2Jsuch')
  row="standard output a terminal"
  harness stdout-tty $launcher "$prog" f "$path"
  check '\t^[]0;title^GM-^[v1\n' 'could not open no\033[2Jsuch\n'
  row="standard error a terminal"
  harness stderr-tty $launcher "$prog" "$path" f
  check '\t\033]0;title\007\302\233v1\n' 'could not open no^[[2Jsuch\n'
  row="a pipe"
  $limit $launcher "$prog" f "$path" 2>err | cat >out
  echo "${PIPESTATUS[0]}" >status
  check '\t\033]0;title\007\302\233v1\n' 'could not open no\033[2Jsuch\n'
  row=
}

case_merged_streams_keep_file_order() {
  mk a '@(#)a\n'
  mk b '@(#)b\n'
  $limit $launcher "$prog" a missing b 2>&1 | cat >out
  echo "${PIPESTATUS[0]}" >status
  check '\ta\ncould not open missing\n\tb\n' elsewhere
}

# Waits up to 20 s for FILE to hold the bytes of printf FORMAT.
wait_for() {
  local i
  render "$2" >want_partial
  for i in $(seq 200); do
    cmp -s "$1" want_partial && return 0
    sleep 0.1
  done
  return 1
}

# facts: posix
case_lines_out_when_file_done() {
  # The scan of /dev/zero never ends; a's line must be out before the run
  # is stopped, which it is by the signal.
  mk a '@(#)a\n'
  IDSCAN_UNDER_WAY=$'\ta\n' interrupted TERM file none '\ta\n' "" a /dev/zero
}

# facts: posix
case_input_scanned_as_it_arrives() {
  mkfifo slow
  $limit $launcher "$prog" slow >out 2>err &
  local pid=$!
  exec 3<>slow  # read and write: the open does not wait for a reader
  printf '@(#)first\n@(#)half' >&3
  # The whole line goes out before the next read waits; the half line waits
  # for its end.
  wait_for out '\tfirst\n' || fail "the first line waited for more input"
  printf ' and rest\n' >&3
  exec 3>&-
  wait $pid
  echo $? >status
  check '\tfirst\n\thalf and rest\n' ""
}

# facts: deadline=20 posix
case_non_blocking_output_read_slowly() {
  many_lines >big
  for i in 1 2 3 4 5 6 7 8 9 10; do cat big; done >bigger
  sed 's/^@(#)/\t/' bigger >want
  local kind
  for kind in pipe socket; do
    row=$kind
    harness slow-reader $kind $launcher "$prog" bigger missing
    cmp -s out want || fail "$kind: $(wc -c <out) of $(wc -c <want) bytes"
    check elsewhere 'could not open missing\n'
  done
  row=
}

# facts: posix
case_reader_gone_stops_endless_input() {
  # Every later path is still tried, so that its diagnostic appears, but
  # nothing is read or waited on: not even a FIFO that has no writer.
  mk f '@(#)f\n'
  mkdir adir
  mkfifo nowriter
  yes '@(#)y' | timeout 20 $launcher "$prog" /dev/stdin missing adir '' nowriter f missing2 2>err | head -1 >out
  echo "${PIPESTATUS[1]}" >status
  check '\ty\n' 'could not open missing\ncould not open adir\ncould not open \ncould not open missing2\n'
}

case_reader_gone_stops_reading_a_huge_file() {
  # Lines enough for several writes, then a 1 TiB hole: a run that read on
  # after the reader has gone would take minutes.
  many_lines >lines
  for i in 1 2 3 4 5 6 7 8; do cat lines; done >huge
  truncate -s 1T huge
  timeout 20 $launcher "$prog" huge missing 2>err | head -1 >out
  echo "${PIPESTATUS[0]}" >status
  check '\tline 1 of many\n' 'could not open missing\n'
}

# facts: posix
case_standard_input_closed() {
  # The file may be given descriptor 0.
  mk f '@(#)f\n'
  $limit $launcher "$prog" f missing f <&- >out 2>err
  echo $? >status
  check '\tf\n\tf\n' 'could not open missing\n'
}

# facts: posix native
case_directories_closed() {
  mkdir d
  mk f '@(#)f\n'
  (ulimit -n 8 && run d d d d d d d d f)
  check '\tf\n' 'could not open d\ncould not open d\ncould not open d\ncould not open d\ncould not open d\ncould not open d\ncould not open d\ncould not open d\n'
}

# facts: posix
case_terminal_path_ends_at_ctrl_d() {
  mk f '@(#)after\n'
  harness typed-eof $launcher "$prog" TTY f
  check '\ttyped\n\tafter\n' ""
}

# facts: posix
case_terminal_path_hangup_is_end_of_input() {
  mk f '@(#)after\n'
  harness hangup $launcher "$prog" TTY f
  check '\ttyped\n\tafter\n' ""
}

# Writes 48 files p00 to p47 of 100 marker lines each, and in `want` the
# report lines they make: each line unique, its length (tab and line end
# included) spread evenly on a log scale from MIN to MAX bytes.
parallel_files() {
  python3 - "$1" "$2" <<'PY'
import math, random, sys
lo, hi = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(1)
with open("want", "wb") as want:
    for f in range(48):
        with open("p%02d" % f, "wb") as out:
            for line in range(100):
                head = b"file %02d line %03d " % (f, line)
                size = int(math.exp(rng.uniform(math.log(lo), math.log(hi))))
                text = head + bytes([97 + line % 26]) * (size - len(head) - 2)
                out.write(b"@(#)" + text + b"\n")
                want.write(b"\t" + text + b"\n")
PY
}

# The lines of `out` that are not among those of `want`, counted.
torn_lines() {
  python3 -c '
import collections, sys
out = open("out", "rb").read()
if sys.argv[1] == "crlf":
    out = out.replace(b"\r\n", b"\n")
got = collections.Counter(out.split(b"\n"))
want = collections.Counter(open("want", "rb").read().split(b"\n"))
print(sum((got - want).values()) + sum((want - got).values()))' "$eol"
}

# Runs the program over p00 to p47, eight at a time, into `out`, directly
# or (with "pipe") through a pipe, and counts the lines torn or lost.
parallel_runs() {
  if [ "${1:-}" = pipe ]; then
    printf '%s\0' p* | xargs -0 -n1 -P8 $limit $launcher "$prog" 2>err | cat >out
  else
    printf '%s\0' p* | xargs -0 -n1 -P8 $limit $launcher "$prog" >out 2>err
  fi
  local torn
  torn=$(torn_lines)
  [ "$torn" = 0 ] && [ ! -s err ] || fail "$torn lines torn or lost"
}

# facts: deadline=30
case_parallel_runs_into_a_file_keep_lines_whole() {
  # Lines up to the output buffer's size never tear: every write ends at a
  # line end, and the system writes through a shared offset one at a time.
  parallel_files 100 60000
  parallel_runs
}

# facts: deadline=30 posix
case_parallel_runs_into_a_pipe_keep_lines_whole() {
  # Each write to a pipe holds at most PIPE_BUF bytes of whole lines, which
  # the system writes whole whatever else writes to the pipe.
  parallel_files 100 4096
  parallel_runs pipe
}

# facts: deadline=30 posix native
case_gnu_parallel_runs_keep_lines_whole() {
  # Three thousand files over GNU parallel's jobs, ungrouped, so that the
  # jobs write to the one output at once: the lines are one plain run's,
  # none torn or lost. Lines of 10 bytes to 64 KiB, spread on a log scale.
  python3 - <<'PY'
import math, random
rng = random.Random(2)
for f in range(3000):
    with open("q%04d" % f, "wb") as out:
        for line in range(1 + f % 6):
            size = int(math.exp(rng.uniform(math.log(10), math.log(65536))))
            head = b"%04d.%d " % (f, line)
            out.write(b"@(#)" + head + b"y" * max(0, size - len(head) - 2) + b"\n")
PY
  printf '%s\0' q* | xargs -0 $limit $launcher "$prog" >want 2>err
  printf '%s\0' q* |
    $limit parallel -0 --will-cite -u -X -n 375 -j 8 $launcher "$prog" >out 2>>err
  local torn
  torn=$(torn_lines)
  [ "$torn" = 0 ] && [ ! -s err ] || fail "$torn lines torn or lost; $(head -c 200 err)"
}

# Sends SIGNAL to a run once it is under way (harness.py interrupt) and
# checks that it ended by that signal (or by IDSCAN_ENDS_BY), with the
# standard output and
# standard error given as printf formats; or, for WANT_OUT `any`, any
# output; for `lines-of:FILE`, the start of FILE, to a line end; for
# `start-of:FILE`, the start of FILE. SIGNAL INT+TERM sends TERM a moment
# after INT: the run must still end by the first.
# A run whose output is read ends without the grace time, which is only
# for writes that wait: natively, the signal shim stands the grace time's
# clock still, so that such a run that waited for it would not end; and it
# ends a run that spins on a full output with status 96. IDSCAN_SHIM_RAISE
# places a signal of the case's own.
#   interrupted SIGNAL OUTPUT FEED WANT_OUT WANT_ERR ARG...
interrupted() {
  local signal=$1 output=$2 feed=$3 want_out=$4 want_err=$5
  shift 5
  rm -f feed
  if [ -n "${IDSCAN_SHIM:-}" ] && [ -z "$launcher" ]; then
    local grace=${IDSCAN_SHIM_GRACE:-}
    [[ $output == stalled-* ]] || grace=never
    LD_PRELOAD=$IDSCAN_SHIM ASAN_OPTIONS=verify_asan_link_order=0 IDSCAN_SHIM_GRACE=$grace \
      harness interrupt "$signal" "$output" "$feed" "$prog" "$@"
  else
    harness interrupt "$signal" "$output" "$feed" $launcher "$prog" "$@"
  fi
  local row="$signal, $output, $feed"
  # Wine turns SIGINT into Ctrl-C, which ends a console program with
  # STATUS_CONTROL_C_EXIT (0xC000013A), of which a POSIX parent sees 0x3A.
  # SIGNAL-ignored or SIGNAL-blocked: the run ends by the SIGTERM after.
  local want_status=-$(kill -l "${signal%%[-+]*}")
  [[ $signal == *-* ]] && want_status=-$(kill -l TERM)
  [ -n "${IDSCAN_ENDS_BY:-}" ] && want_status=-$(kill -l "$IDSCAN_ENDS_BY")
  [ "$platform" = windows ] && want_status=58
  [ "$(cat status)" = "$want_status" ] ||
    fail "$row: ended with $(cat status), not $want_status"
  case $want_out in
  any) ;;
  lines-of:* | start-of:*)
    python3 -c 'import sys
out, want = open("out", "rb").read(), open(sys.argv[2], "rb").read()
whole = sys.argv[1] == "lines-of" and out[-1:] not in (b"", b"\n")
sys.exit(1 if whole or not want.startswith(out) else 0)' "${want_out%%:*}" "${want_out#*:}" ||
      fail "$row: not the $want_out: $(tail -c 40 out | od -c | head -3)"
    ;;
  *)
    render "$want_out" >want_out
    cmp -s out want_out || fail "$row: stdout $(head -c 80 out | od -c | head -3)"
    ;;
  esac
  render "$want_err" >want_err
  cmp -s err want_err || fail "$row: stderr $(head -c 200 err)"
}

# facts: deadline=30 posix
case_interrupt_keeps_lines_found() {
  # The 2000 lines of many_lines, then a 64 GiB hole that is being read
  # when the signal comes: the lines found are out, and nothing else. A
  # SIGINT ignored from the start (nohup) goes on being ignored.
  many_lines >big
  truncate -s 64G big
  many_lines | sed 's/^@(#)/\t/' >want
  local signal
  for signal in INT TERM HUP INT-ignored; do
    interrupted "$signal" file none lines-of:want "" big
    cmp -s out want || fail "$signal: $(grep -c . out) of 2000 lines written"
  done
}

# facts: deadline=60 posix
case_interrupt_while_waiting() {
  # Each signal while the run waits: on an output that has stopped taking
  # more with far more than it holds pending, on a FIFO that has given a
  # line and a half, on the open of a FIFO without a writer. Each run ends
  # by the signal, with the whole lines found and no false diagnostic. A
  # pipe takes each write of up to PIPE_BUF bytes whole; a socket may take
  # part of one when the signal comes, and the rest of that line waits
  # for a reader that never comes.
  mk a '@(#)a\n'
  seq 300000 | sed 's/^/@(#)line /' >lines
  sed 's/^@(#)/\t/' lines >want
  local signal
  for signal in INT TERM HUP; do
    interrupted $signal stalled-pipe none lines-of:want "" lines
    interrupted $signal stalled-socket none start-of:want "" lines
    interrupted $signal file whole-and-half '\twhole\n' "" FEED
    interrupted $signal file no-writer '\ta\n' "" a FEED a
  done
}

# facts: deadline=30
case_interrupt_ends_a_long_text_at_a_line_end() {
  # A text that goes out in pieces, into a file and into a pipe (pieces of
  # PIPE_BUF): the piece out when the interrupt comes gets its line end.
  local output
  for output in file pipe; do
    interrupted INT "$output" endless-text any "" FEED
    python3 -c 'import re, sys
out = open("out", "rb").read()
sys.exit(0 if re.fullmatch(rb"\tx+\r?\n", out) and len(out) > 65536 else 1)' ||
      fail "$output: $(wc -c <out) bytes, ending $(tail -c 3 out | od -c | head -1)"
  done
}

# facts: deadline=30 posix
case_interrupt_with_output_read_after_it() {
  # A non-blocking pipe of a page that nobody reads until the signal, and
  # then as it comes: the writes it refuses are tried again, so every whole
  # line gathered goes out (those of the first 64 KiB of reports, which
  # filled the output buffer); a line whose start went out gets its line
  # end at once, and nothing more of its text (the start may be the tab
  # alone, where the pipe took the tab and then no piece of the text).
  seq 300000 | sed 's/^/@(#)line /' >lines
  sed 's/^@(#)/\t/' lines >want
  python3 -c 'w = open("want", "rb").read()
open("gathered", "wb").write(w[:w.rindex(b"\n", 0, 65536) + 1])'
  interrupted TERM paused-pipe none lines-of:want "" lines
  cmp -s out gathered || fail "lines: $(wc -c <out) bytes of the $(wc -c <gathered) gathered"
  interrupted TERM paused-pipe endless-text any "" FEED
  python3 -c 'import re, sys
out, held = open("out", "rb").read(), int(open("held_at_signal").read())
sys.exit(0 if re.fullmatch(rb"\tx*\r?\n", out) and len(out) == held + 1 else 1)' ||
    fail "a long text: $(wc -c <out) bytes, $(cat held_at_signal) of them out before the signal"
}

# facts: deadline=30 posix cpu
case_interrupt_on_every_processor() {
  # The interrupt's handler arms the tool's timer, whose ticks cut short a
  # read that waits and a write into a pipe nobody reads: the same on every
  # processor and under its emulator.
  seq 300000 | sed 's/^/@(#)line /' >lines
  sed 's/^@(#)/\t/' lines >want
  interrupted TERM file whole-and-half '\twhole\n' "" FEED
  interrupted INT stalled-pipe none lines-of:want "" lines
}

# Runs the program with test/signal_shim.cc preloaded, which raises a
# signal at the given moment (CALL:N:SIGNAL, as the shim reads it) and
# ends the grace time never, at once (now), or as a lone line end has
# gone out (after-line-end). Standard input holds FILE and is
# held open (harness.py held-stdin); a run that ends by signal N has
# status -N.
#   shimmed CALL:N:SIGNAL never|now|after-line-end FILE ARG...
shimmed() {
  local plan=$1 grace=$2 file=$3
  shift 3
  LD_PRELOAD=$IDSCAN_SHIM ASAN_OPTIONS=verify_asan_link_order=0 \
    IDSCAN_SHIM_RAISE=$plan IDSCAN_SHIM_GRACE=$grace harness held-stdin "$file" "$prog" "$@"
}

# facts: deadline=30 posix shim
case_interrupt_just_before_a_wait() {
  # The signal lands after the run's last look for an interrupt and before
  # the call that waits: a read of a pipe that has given a line and a
  # half, the open of a FIFO with no writer. The run ends by the signal at
  # once, with the whole lines found; the shim keeps the grace timer from
  # firing, so a run that waited for it would hang.
  mk a '@(#)a\n'
  mk whole-and-half '@(#)whole\n@(#)half'
  mkfifo lonely
  local signal number
  for signal in INT TERM HUP; do
    number=$(kill -l $signal)
    row="$signal at a read"
    shimmed wait:1:$number never whole-and-half /dev/stdin
    [ "$(cat status)" = -$number ] || fail "$row: status $(cat status)"
    cmp -s out <(printf '\twhole\n') || fail "$row: $(od -c out | head -2)"
    row="$signal at an open"
    shimmed open:2:$number never /dev/null a lonely a
    [ "$(cat status)" = -$number ] || fail "$row: status $(cat status)"
    cmp -s out <(printf '\ta\n') || fail "$row: $(od -c out | head -2)"
  done
  # Every other signal blocked at start: the tool's own timer still cuts
  # the read short.
  row="TERM at a read, every other signal blocked"
  IDSCAN_BLOCKED_AT_START=ALL shimmed wait:1:15 never whole-and-half /dev/stdin
  [ "$(cat status)" = -15 ] || fail "$row: status $(cat status)"
  cmp -s out <(printf '\twhole\n') || fail "$row: $(od -c out | head -2)"
}

# facts: deadline=120 posix shim
case_interrupt_at_random_moments() {
  # 500 runs reading a FIFO that waits, and 500 reading a terminal, each
  # sent an interrupt at a random moment: each ends by its signal, none
  # through the grace time, which the shim keeps from firing.
  local kind
  for kind in fifo tty; do
    LD_PRELOAD=$IDSCAN_SHIM ASAN_OPTIONS=verify_asan_link_order=0 IDSCAN_SHIM_GRACE=never \
      harness random-moments 500 $kind "$prog" INPUT
    [ ! -s out ] || fail "$kind: $(sort out | uniq -c | head -5)"
  done
}

# facts: posix shim
case_interrupt_after_the_reader_has_gone() {
  # Once the reader of the reports has gone, later paths are only tried;
  # an interrupt there ends the run too, before the next path is tried
  # (the shim ends a run that opens one more with status 97): the signal
  # at the open of the second missing path, or at the write of the first
  # one's diagnostic (the first write is the reports' line, refused).
  mk a '@(#)a\n'
  local paths plan
  paths=$(seq -f 'missing%g' 50)
  for plan in open:3:15 write:2:15; do
    # The shim is loaded into python too, which it leaves alone.
    LD_PRELOAD=$IDSCAN_SHIM ASAN_OPTIONS=verify_asan_link_order=0 \
      IDSCAN_SHIM_RAISE=$plan $limit python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
print(subprocess.run(sys.argv[1:], stdout=w).returncode)' "$prog" a $paths >status 2>err
    [ "$(cat status)" = -15 ] || fail "$plan: status $(cat status), not -15 (SIGTERM)"
    cmp -s err <(printf 'could not open missing1\n') || fail "$plan: stderr $(head -c 200 err)"
  done
}

# facts: posix shim
case_interrupt_as_the_last_file_closes() {
  # The signal comes as the last file is closed, after the road's last
  # look for an interrupt: the run still ends by it, its lines out.
  mk a '@(#)a\n'
  shimmed close:1:15 never /dev/null a
  [ "$(cat status)" = -15 ] || fail "status $(cat status), not -15 (SIGTERM)"
  cmp -s out <(printf '\ta\n') || fail "$(od -c out | head -2)"
}

# facts: posix shim
case_grace_time_lasts_two_seconds() {
  # An output that takes nothing after the signal keeps the run in its
  # grace time for two seconds: the shim's SIGKILL, 1.5 s after the grace
  # timer is armed by the system's own clock, ends it first.
  seq 300000 | sed 's/^/@(#)line /' >lines
  LD_PRELOAD=$IDSCAN_SHIM ASAN_OPTIONS=verify_asan_link_order=0 \
    IDSCAN_SHIM_GRACE=kill:1500 harness interrupt TERM stalled-pipe none "$prog" lines
  [ "$(cat status)" = -9 ] || fail "status $(cat status), not -9: the grace time ended before 1.5 s"
}

# facts: deadline=30 posix
case_second_interrupt_changes_nothing() {
  # A second signal in the grace time neither restarts it nor replaces the
  # first: the run ends by the first, once the grace time is over.
  seq 300000 | sed 's/^/@(#)line /' >lines
  sed 's/^@(#)/\t/' lines >want
  local signals
  for signals in INT+TERM TERM+HUP HUP+INT; do
    interrupted $signals stalled-pipe none lines-of:want "" lines
  done
}

# facts: posix shim
case_grace_time_ends_a_started_line() {
  # The grace time is over at once after the signal, which comes when a
  # long text is out in part and the input has nothing more yet: the
  # output still ends at a line end. Or it is over just as that line end
  # has gone out: the line end is the only one.
  { printf '@(#)'; head -c 200000 /dev/zero | tr '\0' x; } >long
  local grace
  for grace in now after-line-end; do
    shimmed wait:1:15 $grace long /dev/stdin
    [ "$(cat status)" = -15 ] || fail "$grace: status $(cat status)"
    python3 -c 'import re, sys
sys.exit(0 if re.fullmatch(rb"\tx{65535,}\n", open("out", "rb").read()) else 1)' ||
      fail "$grace: $(wc -c <out) bytes, ending $(tail -c 3 out | od -c | head -1)"
  done
}

# facts: posix
case_full_block_from_a_pipe_goes_out_at_once() {
  # A read that fills the whole 512 KiB block from a pipe that may give
  # more later: its lines go out before the next read waits.
  python3 -c 'import fcntl, os, select, subprocess, sys
block = 512 * 1024
r, w = os.pipe()
fcntl.fcntl(w, 1031, 2 * block)  # F_SETPIPE_SZ
line = b"@(#)chunk one\n"
os.write(w, line + b"x" * (block - len(line)))
proc = subprocess.Popen(sys.argv[2:], stdin=r, stdout=subprocess.PIPE)
os.close(r)
ready = select.select([proc.stdout], [], [], float(sys.argv[1]))[0]
got = os.read(proc.stdout.fileno(), 100) if ready else b"[nothing before the pipe ended]"
os.close(w)
proc.wait()
open("out", "wb").write(got)' "${IDSCAN_CASE_DEADLINE:-60}" $launcher "$prog" /dev/stdin
  cmp -s out <(printf '\tchunk one\n') || fail "$(od -c out | head -2)"
}

# facts: deadline=60 posix
case_alarm_from_outside() {
  # SIGALRM is left as the tool found it. Sent, or from an alarm left
  # running by the parent before exec, it ends the run as it ends any
  # program, in the grace time too; ignored or blocked at start, it
  # changes nothing, whatever the run waits on, and the run goes on to its
  # interrupt or its end.
  mk a '@(#)a\n'
  mkfifo lonely
  seq 300000 | sed 's/^/@(#)line /' >lines
  sed 's/^@(#)/\t/' lines >want
  local how
  interrupted ALRM file whole-and-half '\twhole\n' "" FEED
  for how in ignored blocked; do
    interrupted ALRM-$how file whole-and-half '\twhole\n' "" FEED
    row="ALRM-$how at a FIFO's open"
    harness outside-signal ALRM-$how fifo $launcher "$prog" FEED
    check '\tx\n' ""
    row="ALRM-$how at a diagnostic's write"
    harness outside-signal ALRM-$how stderr $launcher "$prog" missing
    check "" 'could not open missing\n'
  done
  row=
  $limit python3 -c 'import os, signal, sys
signal.setitimer(signal.ITIMER_REAL, 0.2)
os.execvp(sys.argv[1], sys.argv[1:])' $launcher "$prog" a lonely >out 2>err
  echo $? >status
  [ "$(cat status)" = 142 ] || fail "an alarm left running: status $(cat status), not 142"
  IDSCAN_ENDS_BY=ALRM interrupted TERM+ALRM stalled-pipe none lines-of:want "" lines
  # The parent's alarm due after the grace time, and due within it.
  IDSCAN_ALARM_AT_START=60 interrupted TERM stalled-pipe none lines-of:want "" lines
  IDSCAN_ALARM_AT_START=1 IDSCAN_ENDS_BY=ALRM \
    interrupted TERM stalled-pipe none lines-of:want "" lines
  # ... the same, ignored or blocked: the grace time still ends the run.
  IDSCAN_IGNORED_AT_START=ALRM IDSCAN_ALARM_AT_START=1 \
    interrupted TERM stalled-pipe none lines-of:want "" lines
  IDSCAN_BLOCKED_AT_START=ALRM IDSCAN_ALARM_AT_START=1 \
    interrupted TERM stalled-pipe none lines-of:want "" lines
}

# facts: deadline=60 posix
case_interrupt_ends_a_diagnostic_at_a_line_end() {
  # With 2>&1 into a pipe read only after the signal: a diagnostic cut
  # off in the middle gets its line end, as a report line does; one whose
  # write waits when the signal comes goes out whole, as the whole lines
  # found do.
  local path
  path=$(printf 'p%.0s' $(seq 100000))
  IDSCAN_ERR=out interrupted TERM paused-pipe none any "" "$path"
  python3 -c 'import sys
out = open("out", "rb").read()
line = b"could not open " + sys.argv[1].encode()
sys.exit(0 if out.endswith(b"\n") and line.startswith(out[:-1]) and len(out) > 16 else 1)' "$path" ||
    fail "a long diagnostic: $(wc -c <out) bytes, ending $(tail -c 3 out | od -c | head -1)"
  # 64 report lines of 64 bytes fill the pipe's 4096 bytes.
  python3 -c 'import sys
sys.stdout.write("".join("@(#)%s\n" % (str(i) * 62)[:62] for i in range(64)))' >page
  sed 's/^@(#)/\t/' page >want
  printf 'could not open missing\n' >>want
  IDSCAN_ERR=out interrupted TERM paused-pipe none any "" page missing
  cmp -s out want || fail "a short diagnostic: $(tail -c 60 out | od -c | head -3)"
}

# facts: deadline=60 posix shim
case_interrupt_handlers_only_take_note() {
  # Signals placed where a handler that did more than take note went
  # wrong. Each run ends by its interrupt, its lines out.
  seq 300000 | sed 's/^/@(#)line /' >lines
  sed 's/^@(#)/\t/' lines >want
  python3 -c 'w = open("want", "rb").read()
open("gathered", "wb").write(w[:w.rindex(b"\n", 0, 65536) + 1])'
  # A second interrupt as the first one's handler starts, or inside it as
  # it arms the timer: the grace time still starts, and the run ends by
  # the first.
  IDSCAN_SHIM_RAISE=handler:1:1 interrupted TERM stalled-pipe none lines-of:want "" lines
  IDSCAN_SHIM_RAISE=arm:1:1 interrupted TERM stalled-nb-pipe none lines-of:want "" lines
  # The interrupt inside the handler of an outside signal that was
  # ignored at start, while a write waits in poll.
  IDSCAN_SHIM_RAISE=handler:1:15 IDSCAN_IGNORED_AT_START=ALRM \
    interrupted ALRM-ignored stalled-nb-pipe none lines-of:want "" lines
  # The kernel's SIGALRM from the parent's alarm, ignored at start, inside
  # the interrupt's handler: the lines gathered still go out.
  IDSCAN_SHIM_RAISE=arm:1:alarm IDSCAN_IGNORED_AT_START=ALRM \
    interrupted TERM paused-pipe none lines-of:want "" lines
  cmp -s out gathered || fail "a kernel alarm: $(wc -c <out) bytes of the $(wc -c <gathered) gathered"
  # A full non-blocking output after the signal is waited for in poll:
  # the shim ends a run that writes again at once with status 96.
  interrupted TERM stalled-nb-pipe none lines-of:want "" lines
  # The signal as a wait in poll ends with the output ready: not a byte
  # goes out after it, where no line had started.
  python3 -c 'import sys
sys.stdout.write("@(#)" + "".join(chr(97 + i % 26) for i in range(200000)))' >varied
  LD_PRELOAD=$IDSCAN_SHIM ASAN_OPTIONS=verify_asan_link_order=0 \
    IDSCAN_SHIM_RAISE=polled:1:15 $limit python3 -c 'import fcntl, os, subprocess, sys, time
r, w = os.pipe()
fcntl.fcntl(w, 1031, 4096)  # F_SETPIPE_SZ
os.write(w, b"-" * 4096)
os.set_blocking(w, False)
proc = subprocess.Popen(sys.argv[1:], stdout=w)
os.close(w)
while proc.poll() is None and "poll" not in open("/proc/%d/wchan" % proc.pid).read():
    time.sleep(0.01)
os.read(r, 4096)
status = proc.wait()
rest = b"".join(iter(lambda: os.read(r, 65536), b""))
print(status, len(rest))' "$prog" varied >polled 2>err
  [ "$(cat polled)" = "-15 0" ] || fail "ready as the signal came: status and bytes after it: $(cat polled)"
  # The signal as the process exits, after the last look: it ends the
  # process by itself.
  mk a '@(#)a\n'
  shimmed exit:1:15 never /dev/null a
  [ "$(cat status)" = -15 ] || fail "at the exit: status $(cat status), not -15 (SIGTERM)"
  cmp -s out <(printf '\ta\n') || fail "at the exit: $(od -c out | head -2)"
}

# Slow: a sparse 5 GiB file, with a marker across the 4 GiB line and one at
# the very end.
# facts: cpu slow
case_slow_past_4gib() {
  local four=$((4 * 1024 * 1024 * 1024))
  printf 'x@(' | dd of=big bs=1 seek=$((four - 3)) conv=notrunc status=none
  printf '#)mid\n' | dd of=big bs=1 seek=$four conv=notrunc status=none
  printf '@(#)end' | dd of=big bs=1 seek=$((four + 1024 * 1024 * 1024)) conv=notrunc status=none
  run big
  check '\tmid\n\tend\n' ""
}

[ "$platform" = windows ] && . "$here/e2e-windows.sh"

# Run by the loop below: one case, in its own folder, failing by its status.
if [ -n "${IDSCAN_CASE:-}" ]; then
  "$IDSCAN_CASE"
  exit $((failures > 0))
fi

# A program that dies by SIGILL, SIGABRT, SIGBUS, SIGFPE or SIGSEGV (as a
# shell or the harness tells it, or wine's exception codes for an illegal
# instruction or an access violation) would die so in every later case.
crashed() {
  local status
  status=$(cat "$1/status" 2>/dev/null) || return 1
  [[ " 132 134 135 136 139 -4 -6 -7 -8 -11 " == *" $status "* ]] ||
    { [ "$platform" = windows ] && [[ " 5 29 " == *" $status "* ]]; }
}

if [ $# -gt 0 ]; then
  cases=("$@")
else
  cases=()
  for c in $(declare -F | awk '{print $3}' | grep '^case_'); do
    has "$c" slow || cases+=("$c")
  done
fi
busy=$(busy_factor)
[ "$busy" = 1 ] || echo "this machine is busy: deadlines $busy times as long"
export IDSCAN_BUSY=$busy

# Ends what a case left running in its folder: a run that ignored its
# signal, or one the harness started in a session of its own, outlives
# the case's deadline otherwise.
end_leftovers() {
  local link pid
  for link in /proc/[0-9]*/cwd; do
    [ "$(readlink "$link" 2>/dev/null)" = "$1" ] || continue
    pid=${link#/proc/}
    kill -KILL "${pid%/cwd}" 2>/dev/null
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$platform" = windows ]; then
  # Let the emulator set itself up before anything is compared.
  $launcher "$prog" >/dev/null 2>&1
fi
for c in "${cases[@]}"; do
  c=case_${c#case_}
  if why=$(left_out "$c"); then
    echo "skip $c ($why)"
    continue
  fi
  mkdir "$work/$c" && cd "$work/$c" || exit 1
  deadline=$(deadline_of "$c")
  start=$SECONDS
  IDSCAN_CASE=$c IDSCAN_CASE_DEADLINE=$deadline timeout -k 2 "$deadline" bash "$here/e2e.sh" "$prog"
  result=$?
  cd "$work" || exit 1
  end_leftovers "$work/$c"
  took="($((SECONDS - start)) s)"
  if [ $result = 0 ]; then
    echo "ok   $c $took"
  else
    failures=$((failures + 1))
    [ $result = 124 ] || [ $result = 137 ] && took="(past its deadline of $deadline s)"
    echo "FAIL $c $took"
  fi
  if crashed "$work/$c"; then
    echo "The program crashed (status $(cat "$work/$c/status")): no case after this one is run."
    failures=$((failures + 1))
    break
  fi
done

echo "$failures failed"
[ $failures = 0 ]
