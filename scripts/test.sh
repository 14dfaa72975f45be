#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Installs what is missing, then runs every check as the steps of a CTest
# project of their own (test/steps): the whole suite of each build of the
# table of targets (Linux with GCC and with Clang, static musl; Linux linked
# dynamically; Linux with sanitizers; Windows under Wine; Linux on the
# table's other CPUs under qemu; macOS under a CPU emulator), the release
# and the checks of its packages, Python wheels, npm packages, container
# image and bill of materials, a second build from nothing compared byte for
# byte, and the licenses of the sources. CTest runs up to four steps for each core that this process may
# use, each as soon as the steps it needs have passed, the longest first: a
# step spends much of its time waiting on an emulator, Wine, a registry or a
# single-process link, and with every step at once the cores would spend
# their time switching between them. Each step's own builds and tests run
# as many jobs as those cores.
# Usage: scripts/test.sh [STEP...]   (all steps by default; a step named
# runs with the steps it needs)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)} CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
cmake -S test/steps -B build/steps >/dev/null
selection=()
if [ $# -gt 0 ]; then
  names=$*
  selection=(--tests-regex "^(${names// /|})\$")
fi
exec ctest --test-dir build/steps --parallel $((4 * $(nproc))) --output-on-failure \
  --output-junit "$PWD/build/test-logs/steps.xml" "${selection[@]}"
