#!/bin/bash
# Prints the time, in seconds since 1970, that every time stamp in the
# release and the Debian package takes: SOURCE_DATE_EPOCH where the caller
# set it, else the one a source release carries in its file
# SOURCE_DATE_EPOCH, else the last commit's. A tree with none of them
# stops here rather than stamp its archives with the current time.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
elif [ -f SOURCE_DATE_EPOCH ]; then
  cat SOURCE_DATE_EPOCH
elif [ -e .git ]; then
  git log -1 --format=%ct
else
  echo "no time to stamp the archives with: neither a commit, nor a source" \
    "release's file SOURCE_DATE_EPOCH, nor SOURCE_DATE_EPOCH set" >&2
  exit 1
fi
