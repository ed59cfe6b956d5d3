#!/bin/bash
# Makes the source release, OUT/idscan-VERSION.tar.gz: the committed tree
# (or, in an unpacked source release or Debian source package with no git,
# the tree as it stands, less build/ and dist/), but for the Debian
# packaging (debian/, which the Debian source package carries apart from
# it), in one folder idscan-VERSION, with the file
# SOURCE_DATE_EPOCH that its builds take their times from; its entries
# sorted, owned by 0/0, their times that time, their modes 644 or 755.
# Made again from the unpacked tarball, it is the same file.
#   scripts/source-release.sh OUT
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
out=$(realpath -m "$1")
version=$(bash scripts/version.sh)
epoch=$(bash scripts/source-date.sh)
name=idscan-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out" "$stage/$name"
if [ -e .git ]; then
  git archive --format=tar HEAD -- . ':(exclude)debian' | tar -xf - -C "$stage/$name"
else
  tar --exclude=./build --exclude=./dist --exclude=./debian --exclude=./.pc \
    -cf - . | tar -xf - -C "$stage/$name"
fi
echo "$epoch" >"$stage/$name/SOURCE_DATE_EPOCH"
bash scripts/pack-tar.sh "$epoch" "$stage" "$name" "$out/$name.tar.gz"
