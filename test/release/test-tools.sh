#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Prints the folder of the test command's tools from the npm registry that
# the folder given names with its lock file (test/release/ecosystems/registry,
# test/release/ecosystems/managers, test/release/sbom): a copy of that folder with its
# node_modules, installed with npm ci on first use and kept, like the
# machine's other packages, in ~/.cache/az-test-tools (XDG_CACHE_HOME), under
# the hash of the folder's files, so that a changed lock file gets a folder
# of its own. An install that did not finish is never used: it is made
# beside and renamed into place once npm ci has passed.
# Usage: test/release/test-tools.sh FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
source=${1:?usage: test/release/test-tools.sh FOLDER}
[ -f "$source/package-lock.json" ] || { echo "$source has no package-lock.json" >&2; exit 1; }
hash=$(cd "$source" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/az-test-tools
tools=$cache/$(basename "$source")-$hash
if [ ! -d "$tools" ]; then
  mkdir -p "$cache"
  partial=$(mktemp -d "$tools.partial.XXXXXX")
  trap 'rm -rf "$partial"' EXIT
  cp -r "$source/." "$partial/"
  (cd "$partial" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
  # Another run may have put the same install in place meanwhile; then that one is kept.
  mv -T "$partial" "$tools" 2>/dev/null || [ -d "$tools" ]
fi
echo "$tools"
