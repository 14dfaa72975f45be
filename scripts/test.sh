#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Installs what is missing, checks that every source file carries its
# license (reuse lint), then builds and runs the whole test suite: Linux
# with GCC and with Clang (static, musl), Linux linked dynamically, Linux
# with sanitizers, Windows under Wine, Linux arm64 under qemu; then makes
# the release and checks its packages (lintian among them), its bill of
# materials (the CycloneDX library, the link maps), its Python wheels and
# npm packages (pip, twine, a registry on the loopback) and its container
# image (podman, skopeo and a registry), and checks that two
# builds in different folders give the same bytes, programs and packages
# alike.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
echo "== every source file has a known license"
reuse lint --quiet
for workflow in default clang dynamic sanitize windows linux-arm64; do
  echo "== $workflow"
  cmake --workflow --preset "$workflow"
done
echo "== packages"
scripts/check-packages.sh
echo "== bill of materials"
scripts/check-sbom.sh
echo "== Python wheels and npm packages"
scripts/check-ecosystems.sh
echo "== container image"
scripts/check-image.sh
echo "== reproducible builds"
scripts/check-reproducible.sh
