#!/bin/bash
# Runs a check whose programs this machine may lack, looked for when it
# runs, so that a program installed since the build is used:
#   needs.sh "PROGRAM..." COMMAND [ARG...]
# Where one is missing the check is skipped (status 77), naming it. The
# test command installs them all and sets IDSCAN_REQUIRE_TOOLS=1: there a
# missing program fails the check instead.
set -u
missing=""
for program in $1; do
  command -v "$program" >/dev/null || missing="$missing $program"
done
shift
if [ -n "$missing" ]; then
  if [ "${IDSCAN_REQUIRE_TOOLS:-}" = 1 ]; then
    echo "FAIL not installed:$missing"
    exit 1
  fi
  echo "skipped: not installed:$missing"
  exit 77
fi
exec "$@"
