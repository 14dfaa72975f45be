#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Builds az (GCC, Clang, arm64), az.exe and the release (scripts/package.sh)
# twice, from two copies of the sources in different folders, one on this
# disk and one on a tmpfs where there is one, each from nothing, and
# compares the programs byte for byte and the packages through their
# SHA256SUMS.
set -euo pipefail
cd "$(dirname "$0")/.."
first=$(mktemp -d /tmp/az-reproducible.XXXXXX)
second_parent=/dev/shm
[ -d "$second_parent" ] && [ -w "$second_parent" ] || second_parent=/tmp
second=$(mktemp -d "$second_parent/az-reproducible.XXXXXX")
trap 'rm -rf "$first" "$second"' EXIT
one=$first/az
other=$second/elsewhere/az
mkdir -p "$one" "$other"
for copy in "$one" "$other"; do
  tar --exclude=./build --exclude=./dist -cf - . | tar -C "$copy" -xf -
  for preset in default clang linux-arm64 windows; do
    (cd "$copy" && cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null &&
      cmake --build --preset "$preset" --target az >/dev/null)
  done
  (cd "$copy" && scripts/package.sh >/dev/null)
done
echo "built in $one and in $other ($(stat -f -c %T "$other"))"
status=0
compare() {
  if cmp "$one/$1" "$other/$1"; then
    echo "identical: $1 ($(stat -c %s "$one/$1") bytes, sha256 $(sha256sum <"$one/$1" | cut -c1-16))"
  else
    echo "DIFFERENT: $1" >&2
    status=1
  fi
}
for program in build/default/bin/az build/clang/bin/az build/linux-arm64/bin/az build/windows/bin/az.exe \
  dist/SHA256SUMS; do
  compare "$program"
done
exit $status
