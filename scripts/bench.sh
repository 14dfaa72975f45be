#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds az with GCC (the default preset) and
# with Clang and runs the start-up benchmark for each; the GCC run also
# starts az as the release's Python wheel installs it (into a virtual
# environment, offline from dist/, which scripts/package.sh makes first
# where it lacks it) and as the npm package az-stand-in does, through the
# launcher in node_modules/.bin of the projects that
# test/release/test_ecosystems.py installs it in with npm and pnpm (run
# first where one of its projects is missing); then times az version
# through each package manager's exec (bench/managers.py), and counts the
# guest instructions of the arm64 az under the emulator.
# Usage: scripts/bench.sh [runs]   (2,000 runs of each contender by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
version=$(python3 -m release.tool version)
[ -f "dist/az-stand-in-linux-x64-$version.tgz" ] || scripts/package.sh >/dev/null
ecosystems=$PWD/build/ecosystems-check
for made in project-npm/node_modules/.bin/az project-pnpm/node_modules/.bin/az project-yarn1/node_modules/.bin/az \
  project-yarn4-pnp/.pnp.cjs project-yarn4-node-modules/node_modules/.bin/az; do
  [ -e "$ecosystems/$made" ] || { PYTHONDONTWRITEBYTECODE=1 pytest-3 -q test/release/test_ecosystems.py >/dev/null; break; }
done
channels=$PWD/build/bench-channels
rm -rf "$channels"
mkdir -p "$channels"
/usr/bin/python3 -m venv "$channels/venv"
"$channels/venv/bin/pip" install --quiet --no-index --find-links dist az-stand-in
channel_options="-DAZ_BENCH_CHANNELS=through the wheel's bin/az=$channels/venv/bin/az;"
channel_options+="through npm's node_modules/.bin/az (the launcher)=$ecosystems/project-npm/node_modules/.bin/az;"
channel_options+="through pnpm's node_modules/.bin/az (its shim and the launcher)=$ecosystems/project-pnpm/node_modules/.bin/az"
for configure_build in default:bench clang:bench-clang; do
  options=()
  [ "$configure_build" != default:bench ] || options=("$channel_options")
  cmake --preset "${configure_build%%:*}" -DAZ_BENCH_RUNS="${1:-2000}" "${options[@]}" >/dev/null
  cmake --build --preset "${configure_build#*:}"
done

managers=$(test/release/test-tools.sh test/release/ecosystems/managers)/node_modules
python3 bench/managers.py "$(( ${1:-2000} / 100 > 5 ? ${1:-2000} / 100 : 5 ))" test/documents/version.json \
  "npm exec -- az=$ecosystems/project-npm=npm,exec,--,az" \
  "pnpm exec az=$ecosystems/project-pnpm=sh,$managers/.bin/pnpm,exec,az" \
  "yarn 1: yarn exec az=$ecosystems/project-yarn1=node,$managers/yarn/bin/yarn.js,--silent,exec,az" \
  "yarn 4 (PnP): yarn exec az=$ecosystems/project-yarn4-pnp=node,$managers/@yarnpkg/cli-dist/bin/yarn.js,exec,az" \
  "yarn 4 (node-modules): yarn exec az=$ecosystems/project-yarn4-node-modules=node,$managers/@yarnpkg/cli-dist/bin/yarn.js,exec,az"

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
