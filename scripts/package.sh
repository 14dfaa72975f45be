#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Makes a release: builds every target of the table of targets
# (targets.json) with a plain Release build (the Linux ones required to
# link musl) and installs each once into its stage/ (with the .deb's own
# components beside the plain install for Linux), then the release tooling
# (release/tool) makes dist/ of them: the notices of each target's az, from
# its linker's map; of each stage, with NOTICES beside LICENSE, its .tar.gz
# or .zip, the .debs of each Linux build with the copyright file of those
# notices and an RPM, a Python wheel and an npm package of each target's az
# and the npm package az-stand-in that names those, the Windows MSI; the
# bill of materials, the container image of the Linux builds and SHA256SUMS. Two runs on one
# commit, in any folders, give the same bytes (the times inside are the last
# commit's). With AZ_SIGNING_KEY set to a key of gpg's keyring, it signs
# SHA256SUMS too (dist/SHA256SUMS.asc) and exports that key's public half
# beside it (dist/release-key.asc), and makes the package repositories,
# signed by it, for dist/ published at AZ_RELEASE_URL: the APT repository of
# the .debs (dist/apt), which keeps those of the repository of the last
# release that AZ_APT_PREVIOUS names (a copy of the published one), and the
# RPM repository dist/rpm, with az.repo, which keeps those of the one that
# AZ_RPM_PREVIOUS names (a copy of the published dist/rpm). A previous
# repository is taken only once it is found signed by AZ_SIGNING_KEY.
# With --target NAME (a row of the table, again for each more), it makes
# the release of those rows alone, to check them: dist/TARGETS names them.
# Usage: [AZ_SIGNING_KEY=KEY AZ_RELEASE_URL=URL [AZ_APT_PREVIOUS=DIR] [AZ_RPM_PREVIOUS=DIR]] scripts/package.sh
#          [--target NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."
export PYTHONPYCACHEPREFIX=${PYTHONPYCACHEPREFIX:-$PWD/build/python-cache}
# The release tooling runs on Debian's Python, for which scripts/setup.sh installs python3-wheel, which writes
# the wheels, and python3-debian, which reads a previous APT repository.
release_tool=(/usr/bin/python3 -m release.tool)
some=()
while [ $# -gt 0 ]; do
  [ "$1" = --target ] && [ $# -gt 1 ] || { echo "usage: scripts/package.sh [--target NAME...]" >&2; exit 2; }
  "${release_tool[@]}" targets name | grep -qxF -- "$2" || { echo "targets.json has no row $2" >&2; exit 2; }
  some+=("$2")
  shift 2
done
[ -z "${AZ_SIGNING_KEY:-}" ] || [ -n "${AZ_RELEASE_URL:-}" ] ||
  { echo "AZ_SIGNING_KEY is set, but AZ_RELEASE_URL names no URL where dist/ is published, which az.repo names" >&2; exit 1; }
scripts/setup.sh package

# One build of each target at once: each is a small program whose time goes
# mostly into CMake's configure, which runs on one core.
builds=() pids=()
while read -r name build toolchain system; do
  [ ${#some[@]} -eq 0 ] || [[ " ${some[*]} " == *" $name "* ]] || continue
  rm -rf "$build"
  mkdir -p "$build"
  options=()
  [ "$toolchain" = - ] || options+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  [ "$system" != Linux ] || options+=(-DAZ_REQUIRE_MUSL=ON)
  # The macOS az is stripped as it is linked: stripping it after would break its code signature.
  strip=(--strip)
  [ "$system" != Darwin ] || strip=()
  # Each install writes its manifest (install_manifest.txt, install_manifest_COMPONENT.txt), which names the
  # files of the packages made of it.
  # MinGW-w64's strip stamps az.exe with SOURCE_DATE_EPOCH, or else the clock: the install takes the build's time.
  (cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" && cmake --build "$build" &&
    SOURCE_DATE_EPOCH=$("${release_tool[@]}" epoch "$build") && export SOURCE_DATE_EPOCH &&
    components=$("${release_tool[@]}" deb-components "$build") &&
    cmake --install "$build" --prefix "$PWD/$build/stage" "${strip[@]}" &&
    for component in $components; do
      cmake --install "$build" --prefix "$PWD/$build/stage" --component "$component" "${strip[@]}" || exit
    done) >"$build/package.log" 2>&1 &
  builds+=("$build") pids+=($!)
done < <("${release_tool[@]}" targets name release_build toolchain system)
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { cat "${builds[$i]}/package.log" >&2; echo "${builds[$i]}: the build failed" >&2; exit 1; }
done
"${release_tool[@]}" release dist "${builds[@]}" --revision "$(git rev-parse HEAD 2>/dev/null || echo unknown)" \
  ${some[@]:+--targets "${some[@]}"}

# The signature says who made the release: a detached, ASCII-armoured
# signature of SHA256SUMS by the key that AZ_SIGNING_KEY names in gpg's
# keyring (GNUPGHOME, or ~/.gnupg). Only its public half leaves the keyring.
if [ -n "${AZ_SIGNING_KEY:-}" ]; then
  command -v gpg >/dev/null || { echo "AZ_SIGNING_KEY is set, but gpg is missing: apt-get install gnupg" >&2; exit 1; }
  "${release_tool[@]}" sign dist/SHA256SUMS --key "$AZ_SIGNING_KEY" --public-key dist/release-key.asc
  # Debian's Python, for which scripts/setup.sh installs python3-debian, reads the previous repository.
  epoch=$("${release_tool[@]}" epoch "${builds[0]}")
  if compgen -G 'dist/*.deb' >/dev/null; then
    /usr/bin/python3 -m release.tool apt-repository dist/apt dist/*.deb --key "$AZ_SIGNING_KEY" --epoch "$epoch" \
      ${AZ_APT_PREVIOUS:+--previous "$AZ_APT_PREVIOUS"}
    "${release_tool[@]}" rpm-repository dist "$AZ_SIGNING_KEY" "$AZ_RELEASE_URL" --epoch "$epoch" \
      ${AZ_RPM_PREVIOUS:+--previous "$AZ_RPM_PREVIOUS"} >/dev/null
    echo "dist/rpm: the RPM repository, signed by $AZ_SIGNING_KEY, for $AZ_RELEASE_URL/rpm/az.repo"
  else
    echo "The package repositories are left out: the release holds no Linux target's packages"
  fi
else
  echo "SHA256SUMS is not signed, and the package repositories, of no use unsigned, are left out: AZ_SIGNING_KEY names no key"
fi
