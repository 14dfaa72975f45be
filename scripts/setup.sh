#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing az need, skipping
# those already present. Usage: scripts/setup.sh [build|package|test]
#   build:   C and C++ compiler, CMake, make, Ninja, gzip, musl and Python 3
#            (enough for scripts/run.sh, with the notices)
#   package: all of build, plus the MinGW-w64 and arm64 cross compilers,
#            musl for arm64, and Clang 16, LLD 16 and LLVM 16's tools for
#            macOS, Python's wheel library, rpm's tools, createrepo_c and
#            dpkg-dev (enough for scripts/package.sh)
#   test:    all of package, plus Clang, GoogleTest, nlohmann-json, strace,
#            valgrind, Wine and its preloader, script(1), man, lintian,
#            qemu's user-mode emulator, podman with runc, skopeo, Debian's
#            docker-registry, jq, Node.js and npm, curl, Python's venv,
#            rpmlint, dnf, zypper, cpio, faketime,
#            twine and pytest (default); then the tools that the checks take from
#            the npm registry, each installed once from its lock file
#            (test/release/test-tools.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-test}
packages=(cmake make ninja-build gcc g++ gzip musl-tools python3)
if [ "$mode" = package ] || [ "$mode" = test ]; then
  packages+=(g++-mingw-w64-x86-64-posix g++-aarch64-linux-gnu musl-dev:arm64 clang-16 lld-16 llvm-16 python3-wheel
    rpm rpm2cpio createrepo-c dpkg-dev)
fi
if [ "$mode" = test ]; then
  packages+=(clang googletest libgtest-dev nlohmann-json3-dev strace valgrind
    wine wine64 wine64-preloader bsdutils util-linux man-db groff-base lintian qemu-user-static
    podman runc iptables skopeo docker-registry jq gnupg reuse nodejs curl python3-venv twine python3-unicorn python3-pytest
    rpmlint dnf zypper cpio faketime)
  # Some Node.js packages bring npm with them, and Debian's npm would conflict with them.
  command -v npm >/dev/null || packages+=(npm)
fi

# One query for all of them; a name without an architecture means the machine's own, or all.
declare -A installed
while read -r package; do
  installed[$package]=1
done < <(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "${packages[@]}" 2>/dev/null |
  sed -n 's/ install ok installed$//p')
native=$(dpkg --print-architecture)
missing=()
for package in "${packages[@]}"; do
  case $package in
  *:*) [ -n "${installed[$package]:-}" ] ;;
  *) [ -n "${installed[$package:$native]:-}" ] || [ -n "${installed[$package:all]:-}" ] ;;
  esac || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # musl for arm64 comes from the arm64 half of the archive.
  if [[ " ${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo[@]}" dpkg --add-architecture arm64
  fi
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ "$mode" = test ]; then
  for tools in test/release/ecosystems/registry test/release/ecosystems/managers test/release/sbom; do
    test/release/test-tools.sh "$tools" >/dev/null
  done
fi
