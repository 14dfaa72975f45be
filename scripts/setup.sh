#!/usr/bin/env bash
# Installs the Debian packages that building and testing az need, skipping
# those already present. Usage: scripts/setup.sh [build|test]
#   build: compiler, CMake and musl (enough for scripts/run.sh)
#   test:  all of build, plus Clang, GoogleTest, nlohmann-json, strace,
#          valgrind, the MinGW-w64 cross compiler and Wine (default)
set -euo pipefail

packages=(cmake make g++ musl-tools)
if [ "${1:-test}" = test ]; then
  packages+=(clang googletest libgtest-dev nlohmann-json3-dev strace valgrind
    g++-mingw-w64-x86-64-posix wine wine64 util-linux)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
