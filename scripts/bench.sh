#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds az with GCC (the default preset) and
# with Clang and runs the start-up benchmark for each; then counts the guest
# instructions of the arm64 az under the emulator.
# Usage: scripts/bench.sh [runs]   (2,000 runs of each contender by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
for configure_build in default:bench clang:bench-clang; do
  cmake --preset "${configure_build%%:*}" -DAZ_BENCH_RUNS="${1:-2000}" >/dev/null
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
