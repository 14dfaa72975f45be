#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Checks the release's bill of materials, dist/az-VERSION.cdx.json: the
# CycloneDX project's own library (from the npm registry, installed from
# test/release/sbom's lock file by scripts/test-tools.sh) validates it strictly against
# its schema, and the release tooling checks it against the files of dist/
# and the link maps of the package builds, so that a component linked into
# an az and missing from the document fails.
# Usage: scripts/check-sbom.sh   (after scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
document=dist/az-$(python3 -m release.tool version).cdx.json
[ -f "$document" ] || { echo "$document is missing: run scripts/package.sh first" >&2; exit 1; }
node "$(scripts/test-tools.sh test/release/sbom)/validate.mjs" "$document"
python3 -m release.tool check-sbom "$document" build/package-linux-x86_64 build/package-linux-aarch64 \
  build/package-windows-x86_64 build/package-macos-arm64 build/package-macos-x86_64
echo "$document: $(stat -c %s "$document") bytes"
