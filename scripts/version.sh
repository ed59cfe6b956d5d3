#!/bin/bash
# Prints the version of the sources in the folder given, or in this one's
# parent: the one CMakeLists.txt's project() names.
set -euo pipefail
sed -n 's/^project(idscan VERSION \([0-9.]*\).*/\1/p' \
  "${1:-$(dirname "$0")/..}/CMakeLists.txt"
