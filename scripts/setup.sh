#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing az need, skipping
# those already present; what it and apt-get print goes to standard error.
# Usage: scripts/setup.sh [build|package|test]
#   build:   C and C++ compiler, CMake, make, Ninja, gzip, musl and Python 3
#            (enough for scripts/run.sh)
#   package: all of build, plus what the table of targets (targets.json)
#            names for building each target: the cross compilers, musl of
#            each Linux CPU, Clang, LLD and LLVM's tools of one version for
#            macOS (the oldest that the archive has, of the version that the
#            macOS rows name or later: on Debian 12, 16, which a newer LLVM
#            that a point release adds does not change);
#            apt-ftparchive (apt-utils) for the APT repository, and
#            msitools' wixl and msibuild and faketime for the MSI, and
#            rpm's tools, createrepo_c and dpkg-dev for the RPMs,
#            python3-wheel for the wheels, and gnupg, which signs the
#            release, with gpgv, which verifies a previous repository's
#            signature (enough for scripts/package.sh)
#   test:    all of package, plus Clang, GoogleTest, nlohmann-json, strace,
#            valgrind, Wine and its preloader, script(1), man, lintian,
#            qemu's user-mode emulator, podman with runc and the firewalls
#            that its networks use (iptables; nftables, which Debian 13's
#            netavark takes), skopeo, Debian's
#            docker-registry, jq, Node.js and npm, curl, Python's venv,
#            wheel, twine, pytest, rpmlint, dnf, zypper, cpio, mmdebstrap
#            (the minimal Debian roots) and markdown-it (which reads the
#            documents' commands) (default);
#            then the tools that the checks take from the npm registry, each
#            installed once from its lock file (test/release/test-tools.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
export PYTHONPYCACHEPREFIX=${PYTHONPYCACHEPREFIX:-$PWD/build/python-cache}
exec >&2

# Installs the packages named; musl of another CPU comes from that CPU's half of the archive.
# Where another package manager (another apt, an unattended upgrade) holds
# the package database, apt-get waits for it, up to ten minutes; for the
# package lists, which apt-get update takes without waiting, through
# scripts/hold_apt_lists.py, once there is a Python to run it.
lock_timeout=600
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
updated=
update() {
  local hold_lists=()
  ! command -v python3 >/dev/null || hold_lists=(python3 scripts/hold_apt_lists.py "$lock_timeout")
  "${sudo[@]}" "${hold_lists[@]}" apt-get update -q
  updated=1
}
install() {
  echo "Installing: $*"
  echo "apt-get waits up to $((lock_timeout / 60)) minutes for the package database if another package manager holds it"
  local architecture added=
  export DEBIAN_FRONTEND=noninteractive
  for architecture in $(printf '%s\n' "$@" | sed -n 's/.*://p' | sort -u); do
    [ "$architecture" = "$(dpkg --print-architecture)" ] || dpkg --print-foreign-architectures | grep -qx "$architecture" ||
      { "${sudo[@]}" dpkg --add-architecture "$architecture" && added=1; }
  done
  [ -n "$updated" ] && [ -z "$added" ] || update
  "${sudo[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout="$lock_timeout" "$@"
}

# Sets llvm to the version of LLVM whose packages NAMES ({llvm} standing for
# the version) are all installed, or else that the archive has every one
# of: the oldest, MINIMUM or later, so that a newer LLVM that a point or
# security release adds changes no build (CMake takes the oldest installed
# too). The package lists are brought up to date once where they have none.
find_llvm() {
  local minimum=$1 names=$2 pattern
  pattern=${names//\{llvm\}/[0-9]+}
  oldest_llvm "$minimum" "$names" "$(dpkg-query -W -f='${Package} ${Status}\n' 2>/dev/null |
    sed -n 's/ install ok installed$//p' | grep -xE "${pattern// /|}")" && return
  while :; do
    oldest_llvm "$minimum" "$names" "$(apt-cache --names-only search "^(${pattern// /|})\$" | cut -d' ' -f1)" && return
    if [ -n "$updated" ]; then
      echo "The archive has no LLVM of version $minimum or later with each of ${names//\{llvm\}/N}, which build az for macOS"
      exit 1
    fi
    update </dev/null
  done
}
# Sets llvm to the oldest version, MINIMUM or later, of which the list of packages has each of NAMES.
oldest_llvm() {
  local minimum=$1 names=$2 list=$3 version name
  for version in $(sed -n 's/.*-\([0-9]\{1,\}\)$/\1/p' <<<"$list" | sort -nu); do
    [ "$version" -ge "$minimum" ] || continue
    for name in ${names//\{llvm\}/$version}; do
      grep -qx "$name" <<<"$list" || continue 2
    done
    llvm=$version
    return 0
  done
  return 1
}

mode=${1:-test}
packages=(cmake make ninja-build gcc g++ gzip musl-tools python3)
if [ "$mode" = package ] || [ "$mode" = test ]; then
  # The table is read with Python, which a new machine may not have yet.
  command -v python3 >/dev/null || install python3
  while read -r names minimum; do
    [ "$minimum" = - ] || { find_llvm "$minimum" "${names//,/ }" && names=${names//\{llvm\}/$llvm}; }
    table_packages+=(${names//,/ })
  done < <(python3 -m release.tool targets packages llvm)
  mapfile -t table_packages < <(printf '%s\n' "${table_packages[@]}" | sort -u)
  packages+=("${table_packages[@]}" apt-utils wixl msitools faketime
    rpm rpm2cpio createrepo-c dpkg-dev gnupg gpgv python3-debian python3-wheel zstd)
fi
if [ "$mode" = test ]; then
  packages+=(clang googletest libgtest-dev nlohmann-json3-dev strace valgrind
    wine wine64 wine64-preloader bsdutils util-linux man-db groff-base lintian qemu-user-static
    podman runc iptables nftables skopeo docker-registry jq gnupg reuse nodejs curl python3-venv python3-wheel python3-debian twine python3-unicorn python3-pytest
    rpmlint dnf zypper cpio diffoscope mmdebstrap python3-markdown-it)
  packages+=(python3-pyelftools)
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
[ ${#missing[@]} -eq 0 ] || install "${missing[@]}"
if [ "$mode" = test ]; then
  for tools in test/release/ecosystems/registry test/release/ecosystems/managers test/release/sbom; do
    test/release/test-tools.sh "$tools" >/dev/null
  done
fi
