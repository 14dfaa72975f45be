#!/usr/bin/env bash
# Builds the packages from build/default and build/windows and checks what
# they hold: the .deb installs a working /usr/bin/az, the .tar.gz holds
# bin/az, the .zip holds bin/az.exe and the README.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d /tmp/az-packages.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
(cd build/default && cpack -B "$scratch/linux" >/dev/null)
(cd build/windows && cpack -B "$scratch/windows" >/dev/null)

dpkg-deb -x "$scratch"/linux/az_*_amd64.deb "$scratch/deb-root"
cmp <("$scratch/deb-root/usr/bin/az" version) <(build/default/bin/az version)
echo "deb: /usr/bin/az answers az version"

tar -C "$scratch" -xzf "$scratch"/linux/az-*-Linux.tar.gz
cmp <("$scratch"/az-*-Linux/bin/az version) <(build/default/bin/az version)
echo "tar.gz: bin/az answers az version"

listing=$(cd "$scratch/windows" && cmake -E tar tf az-*-windows-x86_64.zip)
grep -q '/bin/az.exe$' <<<"$listing" && grep -q '/README.md$' <<<"$listing"
echo "zip: holds bin/az.exe and README.md"
