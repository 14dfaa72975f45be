#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Builds az (GCC, Clang, arm64), az.exe and the release (scripts/package.sh)
# again from nothing, from a copy of the sources in another folder (on a
# tmpfs where there is one), and compares them byte for byte, the packages
# through their SHA256SUMS, with this tree's own: the presets' builds
# (those of the workflows, where they ran: az is brought up to date in
# them) and the release, which scripts/package.sh makes here first unless
# --release-is-current says that dist/ was just made from these sources.
# Usage: scripts/check-reproducible.sh [--release-is-current]
set -euo pipefail
cd "$(dirname "$0")/.."
presets_programs=(default:bin/az clang:bin/az linux-arm64:bin/az windows:bin/az.exe)
release_is_current=false
[ "${1:-}" != --release-is-current ] || release_is_current=true

# A build of each preset's az in the folder given (configured for az alone
# where the folder has no build of the preset yet), and the release.
build() {
  local preset_program preset
  for preset_program in "${presets_programs[@]}"; do
    preset=${preset_program%%:*}
    (cd "$1" && { [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null; } &&
      cmake --build --preset "$preset" --target az >/dev/null)
  done
  [ "$2" = true ] || (cd "$1" && scripts/package.sh >/dev/null)
}

parent=/dev/shm
[ -d "$parent" ] && [ -w "$parent" ] || parent=/tmp
scratch=$(mktemp -d "$parent/az-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
other=$scratch/elsewhere/az
mkdir -p "$other"
tar --exclude=./build --exclude=./dist -cf - . | tar -C "$other" -xf -
build . "$release_is_current"
build "$other" false
echo "built here and in $other ($(stat -f -c %T "$other"))"
status=0
for file in "${presets_programs[@]/#/build/}" dist/SHA256SUMS; do
  file=${file/://}
  if cmp "$file" "$other/$file"; then
    echo "identical: $file ($(stat -c %s "$file") bytes, sha256 $(sha256sum <"$file" | cut -c1-16))"
  else
    echo "DIFFERENT: $file" >&2
    status=1
  fi
done
exit $status
