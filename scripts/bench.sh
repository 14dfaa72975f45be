#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds az with GCC (the default preset) and
# with Clang and runs the start-up benchmark for each; the GCC run also
# starts az as the release's Python wheel and npm package install it (the
# wheel installed into a virtual environment, the package into a project,
# both offline from dist/, which scripts/package.sh makes first where it
# lacks them); then counts the guest instructions of the arm64 az under the
# emulator.
# Usage: scripts/bench.sh [runs]   (2,000 runs of each contender by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
version=$(python3 scripts/release version)
[ -f "dist/az-stand-in-linux-x64-$version.tgz" ] || scripts/package.sh >/dev/null
channels=$PWD/build/bench-channels
rm -rf "$channels"
mkdir -p "$channels/project"
/usr/bin/python3 -m venv "$channels/venv"
"$channels/venv/bin/pip" install --quiet --no-index --find-links dist az-stand-in
echo '{"name": "bench", "private": true}' >"$channels/project/package.json"
(cd "$channels/project" && npm install --save-dev --offline --no-audit --no-fund --loglevel=error \
  "$OLDPWD/dist/az-stand-in-linux-x64-$version.tgz" >/dev/null)
channel_options="-DAZ_BENCH_CHANNELS=through the wheel's bin/az=$channels/venv/bin/az;"
channel_options+="through node_modules/.bin/az=$channels/project/node_modules/.bin/az"
for configure_build in default:bench clang:bench-clang; do
  options=()
  [ "$configure_build" != default:bench ] || options=("$channel_options")
  cmake --preset "${configure_build%%:*}" -DAZ_BENCH_RUNS="${1:-2000}" "${options[@]}" >/dev/null
  cmake --build --preset "${configure_build#*:}"
done

# arm64 runs here only under the emulator, where times mean nothing: the
# emulator counts the guest instructions of one run instead, one instruction
# to a block and each block logged.
cmake --preset linux-arm64 -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset linux-arm64 --target az >/dev/null
log=$(mktemp)
qemu-aarch64-static -singlestep -d exec,nochain -D "$log" -0 az build/linux-arm64/bin/az version >/dev/null
echo "arm64 az version (musl, GNU, under qemu): $(grep -c '^Trace' "$log") guest instructions," \
  "$(stat -c %s build/linux-arm64/bin/az) bytes"
rm -f "$log"
