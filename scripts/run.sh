#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Builds az (Linux, static, musl) and runs it with the given words, "version" by default.
# Usage: scripts/run.sh [words...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
cmake --preset default -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset default --target az >/dev/null
[ $# -gt 0 ] || set -- version
exec build/default/bin/az "$@"
