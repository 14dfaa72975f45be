#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite: Linux
# with GCC and with Clang (static, musl), Linux linked dynamically, Linux
# with sanitizers, Windows under Wine, then the packages and the check that
# two builds in different folders give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
for workflow in default clang dynamic sanitize windows; do
  echo "== $workflow"
  cmake --workflow --preset "$workflow"
done
echo "== reproducible builds"
scripts/check-reproducible.sh
echo "== packages"
scripts/check-packages.sh
