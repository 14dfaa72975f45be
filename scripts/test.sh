#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Installs what is missing, then runs every check, several at a time
# (scripts/test_steps.py: each step's log in build/test-logs, and a table of
# each step's time at the end): that every source file carries its license
# (reuse lint); the whole test suite of each build: Linux with GCC and with
# Clang (static, musl), Linux linked dynamically, Linux with sanitizers,
# Windows under Wine, Linux arm64 under qemu, macOS arm64 and x86-64 under
# a CPU emulator (Unicorn); the release and its packages
# (lintian among them), its bill of materials (the CycloneDX library, the
# link maps), its Python wheels and npm packages (pip, twine, a registry on
# the loopback) and its container image (podman, skopeo and a registry);
# and that a second build from nothing, in another folder, gives the same
# bytes, programs and packages alike.
# Usage: scripts/test.sh [STEP...]   (all steps by default)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
exec python3 scripts/test_steps.py "$@"
