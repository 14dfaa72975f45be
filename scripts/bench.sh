#!/usr/bin/env bash
# Installs what is missing, then builds az with GCC (the default preset) and
# with Clang and runs the start-up benchmark for each.
# Usage: scripts/bench.sh [runs]   (2,000 runs of each contender by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
for configure_build in default:bench clang:bench-clang; do
  cmake --preset "${configure_build%%:*}" -DAZ_BENCH_RUNS="${1:-2000}" >/dev/null
  cmake --build --preset "${configure_build#*:}"
done
