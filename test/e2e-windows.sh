# Windows-only end-to-end cases, sourced by e2e.sh. IDSCAN_HOLDER is the
# helper that holds a file open for writing.

case_windows_file_held_open_with_sharing() {
  # Shared for reading and writing; and with delete access, shared for
  # deletion too, as log writers that let their file be rotated do.
  local mode
  for mode in share sharedelete; do
    mk log '@(#)first\n'
    $launcher "$IDSCAN_HOLDER" $mode log '@(#)appended
' "$prog" log >out 2>err
    echo $? >status
    check '\tfirst\n\tappended\n' ""
  done
}

case_windows_file_held_open_without_sharing() {
  mk log '@(#)first\n'
  $launcher "$IDSCAN_HOLDER" noshare log 'x' "$prog" log >out 2>err
  echo $? >status
  check "" 'could not open log\n'
}

case_windows_unicode_file_name() {
  mk 'данные-数据.bin' '@(#)unicode\n'
  run 'данные-数据.bin' 'нет-无.bin'
  check '\tunicode\n' 'could not open нет-无.bin\n'
}

case_windows_path_past_the_plain_limit() {
  local deep part
  part=$(printf 'p%.0s' $(seq 100))
  deep="$part/$part/$part"
  mkdir -p "$deep"
  mk "$deep/f" '@(#)deep\n'
  run "$deep/f" "$deep/missing"
  check '\tdeep\n' "could not open $deep/missing\n"
}

# A console draws with its own cursor and spacing sequences, so these look
# for the text in what it showed rather than compare every byte.
shows() { grep -qaF -- "$2" "$1" || fail "$1 lacks $2"; }
hides() { ! grep -qaF -- "$2" "$1" || fail "$1 shows $2 raw"; }

case_windows_console_sees_controls_escaped() {
  mk f '@(#)\033]0;title\007v1\n'
  harness stdout-tty $launcher "$prog" f missing
  shows out '^[]0;title^Gv1'
  hides out "$(printf '\033]0;title')"
  check_status_only
}

# What a console showed, as text: wine's console draws a space as a cursor
# move (ESC [ 1 C) and brackets its drawing with other sequences.
console_text() {
  sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[?0-9;]*[A-Za-z]//g' "$1"
}

case_windows_console_diagnostics_each_on_a_line() {
  harness stderr-tty $launcher "$prog" first second
  console_text err >shown
  printf 'could not open first\r\ncould not open second\r\n' >want_shown
  cmp -s shown want_shown || fail "the console showed: $(od -c shown | head -3)"
  check_status_only
}

case_windows_console_diagnostic_in_unicode() {
  mk f '@(#)f\n'
  harness stderr-tty $launcher "$prog" f "$(printf 'нет\033[2J无')"
  shows err 'нет^[[2J无'  # the console may draw the space as a cursor move
  check_status_only
}

case_windows_interrupt_cuts_a_waiting_read_short() {
  # Ctrl-C while the program reads a pipe that gives nothing more: the read
  # is cut short and the run ends at once, with the whole line found, not
  # when the grace time (two seconds) is over.
  local pipe='\\.\pipe\idscan-'$$-$RANDOM
  $limit $launcher "$IDSCAN_HOLDER" pipe "$pipe" '@(#)whole
@(#)half' >listening &
  wait_for listening 'listening\n' || fail "the pipe was not made"
  IDSCAN_UNDER_WAY=$'\twhole\r\n' interrupted INT file none '\twhole\n' "" "$pipe"
  awk '{ exit !($1 < 1.5) }' ended_after ||
    fail "ended $(cat ended_after) s after Ctrl-C, by the grace time"
}
