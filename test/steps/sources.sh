#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Records each folder and file of the sources (outside build/, dist/ and
# .git/), with each file's time and size, then fails, naming them, if the
# steps made, changed or removed any of them.
# Usage: sources.sh record|compare ROOT
set -euo pipefail
mode=$1
cd "$2"
record=build/steps/sources-before
list() {
  find . \( -path ./build -o -path ./dist -o -path ./.git \) -prune -o \
    \( -type f -printf '%p %T@ %s\n' \) -o \( ! -type f -printf '%p %y\n' \) | LC_ALL=C sort
}
case $mode in
record) mkdir -p build/steps && list >"$record" ;;
compare)
  if ! diff "$record" <(list) >build/steps/sources-changed; then
    echo "made, changed or removed beside the sources while the steps ran (< before, > after):"
    cat build/steps/sources-changed
    exit 1
  fi ;;
esac
