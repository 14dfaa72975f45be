#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Builds az of every target of the table of targets (targets.json), az
# with Clang for this machine, and the release (scripts/package.sh) twice
# from nothing, once in this tree and once from a copy of the sources in another folder (on a tmpfs where there is
# one), and compares them byte for byte, the packages through their
# SHA256SUMS; where two differ, diffoscope shows where (for the sums, in
# each package whose sum differs). Here they are the presets' builds (those of the workflows,
# where they ran: az is brought up to date in them) and the release, which
# scripts/package.sh makes here first unless --release-is-current says that
# dist/ was just made from these sources. In the other folder the release's
# own build of each target is the second build of that preset's az, which
# it must equal (the options of the presets' developer builds change no byte
# of az); only Clang's, which no release target builds, is built there as a
# preset. The other folder's builds run on one CPU, this tree's on every CPU
# that the process may use: a tool whose output follows from its number of
# threads (a linker's hash in pieces, a compressor's blocks) differs.
# The test command splits the two halves, so that the second build runs
# beside the workflows: --build-elsewhere makes it (and names its folder in
# build/reproducible-elsewhere), --compare-elsewhere compares with it and
# removes it.
# Usage: test/steps/check-reproducible.sh [--release-is-current]
#        test/steps/check-reproducible.sh --build-elsewhere
#        test/steps/check-reproducible.sh --compare-elsewhere [--release-is-current]
set -euo pipefail
cd "$(dirname "$0")/../.."
export PYTHONPYCACHEPREFIX=${PYTHONPYCACHEPREFIX:-$PWD/build/python-cache}
# Each file of this tree, and the file of the other folder that must be the
# same bytes: for each target of the table, its first preset's program and
# the release's build of it; Clang's; the release's sums.
presets=(clang) comparisons=(build/clang/bin/az:build/clang/bin/az)
while read -r presets_of_target program release_build; do
  preset=${presets_of_target%%,*}
  presets+=("$preset") comparisons+=("build/$preset/bin/$program:$release_build/bin/$program")
done < <(python3 -m release.tool targets presets program_name release_build)
comparisons+=(dist/SHA256SUMS:dist/SHA256SUMS)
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

# In the folder given, a build of each preset's az named (configured for az
# alone where the folder has no build of the preset yet), and the release
# unless the second argument is true.
build() {
  local folder=$1 release_is_current=$2 preset
  shift 2
  for preset; do
    (cd "$folder" && { [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null; } &&
      cmake --build --preset "$preset" --target az >/dev/null)
  done
  [ "$release_is_current" = true ] || (cd "$folder" && scripts/package.sh >/dev/null)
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
  tar --exclude=./build --exclude=./dist --exclude=__pycache__ -cf - . | tar -C "$other" -xf -
  first_cpu=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)
  (taskset -cp "$first_cpu" "$BASHPID" >/dev/null && build "$other" false clang)
  touch "$scratch/built"
  echo "built in $other ($(stat -f -c %T "$other"))"
  if [ "$mode" = build ]; then
    echo "$scratch" >"$pointer"
    exit 0
  fi
fi
build . "$release_is_current" "${presets[@]}"
status=0
for comparison in "${comparisons[@]}"; do
  file=${comparison%%:*} other_file=$other/${comparison#*:}
  if cmp "$file" "$other_file"; then
    echo "identical: $file and ${other_file#"$scratch"/} ($(stat -c %s "$file") bytes, sha256 $(sha256sum <"$file" | cut -c1-16))"
  else
    echo "DIFFERENT: $file and ${other_file#"$scratch"/}; where, as diffoscope shows it:" >&2
    differing=("$file:$other_file")
    # For the sums, the packages whose sums differ.
    if [ "$file" = dist/SHA256SUMS ]; then
      while read -r name; do
        differing+=("dist/$name:$other/dist/$name")
      done < <(diff "$file" "$other_file" | sed -n 's/^< [0-9a-f]* [ *]//p')
    fi
    for pair in "${differing[@]}"; do
      diffoscope --no-progress "${pair%%:*}" "${pair#*:}" >&2 || true
    done
    status=1
  fi
done
exit $status
