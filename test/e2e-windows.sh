# Windows-only end-to-end cases, sourced by e2e.sh. IDSCAN_HOLDER is the
# helper that holds a file open for writing.

case_windows_file_held_open_with_sharing() {
  mk log '@(#)first\n'
  $launcher "$IDSCAN_HOLDER" share log '@(#)appended
' "$prog" log >out 2>err
  echo $? >status
  check '\tfirst\n\tappended\n' ""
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
