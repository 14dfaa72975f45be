#!/usr/bin/env bash
# Installs what is missing, builds the default preset and runs the start-up
# benchmark. Usage: scripts/bench.sh [runs]   (2,000 runs of each contender by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake --preset default -DAZ_BENCH_RUNS="${1:-2000}" >/dev/null
cmake --build --preset bench
