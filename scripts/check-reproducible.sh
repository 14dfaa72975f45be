#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Builds az (GCC, Clang, arm64, macOS arm64 and x86-64), az.exe and the release (scripts/package.sh)
# again from nothing, from a copy of the sources in another folder (on a
# tmpfs where there is one), and compares them byte for byte, the packages
# through their SHA256SUMS, with this tree's own: the presets' builds
# (those of the workflows, where they ran: az is brought up to date in
# them) and the release, which scripts/package.sh makes here first unless
# --release-is-current says that dist/ was just made from these sources.
# The test command splits the two halves, so that the second build runs
# beside the workflows: --build-elsewhere makes it (and names its folder in
# build/reproducible-elsewhere), --compare-elsewhere compares with it and
# removes it.
# Usage: scripts/check-reproducible.sh [--release-is-current]
#        scripts/check-reproducible.sh --build-elsewhere
#        scripts/check-reproducible.sh --compare-elsewhere [--release-is-current]
set -euo pipefail
cd "$(dirname "$0")/.."
presets_programs=(default:bin/az clang:bin/az linux-arm64:bin/az windows:bin/az.exe macos-arm64:bin/az
  macos-x86_64:bin/az)
pointer=build/reproducible-elsewhere
mode=both release_is_current=false
for option; do
  case $option in
  --release-is-current) release_is_current=true ;;
  --build-elsewhere) mode=build ;;
  --compare-elsewhere) mode=compare ;;
  *) echo "unknown option $option" >&2; exit 2 ;;
  esac
done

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

if [ "$mode" = compare ]; then
  scratch=$(cat "$pointer")
  [ -f "$scratch/built" ] || { echo "$pointer names no finished build: run --build-elsewhere first" >&2; exit 1; }
else
  # A build that an earlier run made and never compared is not kept.
  [ "$mode" != build ] || [ ! -f "$pointer" ] || rm -rf "$(cat "$pointer")" "$pointer"
  parent=/dev/shm
  [ -d "$parent" ] && [ -w "$parent" ] || parent=/tmp
  scratch=$(mktemp -d "$parent/az-reproducible.XXXXXX")
fi
[ "$mode" = build ] || trap 'rm -rf "$scratch" "$pointer"' EXIT
other=$scratch/elsewhere/az
if [ "$mode" != compare ]; then
  mkdir -p "$other" build
  tar --exclude=./build --exclude=./dist -cf - . | tar -C "$other" -xf -
  build "$other" false
  touch "$scratch/built"
  echo "built in $other ($(stat -f -c %T "$other"))"
  if [ "$mode" = build ]; then
    echo "$scratch" >"$pointer"
    exit 0
  fi
fi
build . "$release_is_current"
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
