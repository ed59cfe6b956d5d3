#!/bin/bash
# Packs folder DIR/NAME into TARBALL (gzip) so that whoever packs it, on
# whatever file system, gets the same bytes: entries sorted by name, owned
# by 0/0, their times EPOCH, their modes 644 or 755 (755 where any x bit
# was set), and no name or time in the gzip header.
#   scripts/pack-tar.sh EPOCH DIR NAME TARBALL
set -euo pipefail
export LC_ALL=C
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
  --mode=u=rwX,go=rX --mtime="@$1" -C "$2" -cf - "$3" | gzip -9n >"$4"
