#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Makes a release: builds every package of every target with a plain Release
# build (the Linux ones required to link musl) and the container image of
# the two Linux builds into dist/, and writes dist/SHA256SUMS. Two runs on
# one commit, in any folders, give the same bytes (the times inside are the
# last commit's). With AZ_SIGNING_KEY set to a key of gpg's keyring, it
# signs SHA256SUMS too (dist/SHA256SUMS.asc).
# Usage: [AZ_SIGNING_KEY=KEY] scripts/package.sh
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
scripts/setup.sh package
rm -rf dist
mkdir dist

# CPack lists the files of a .tar.gz or .zip in the order that the file
# system gives them, and counts a .deb's Installed-Size with the sizes that
# the file system gives its folders; both differ from one file system to
# another. Each package is made again from its files, in name order, with
# the time SOURCE_DATE_EPOCH of the build and owner root; the .deb with
# dpkg-deb and an Installed-Size counted as dpkg-gencontrol counts it (a
# file's size in KiB, rounded up, and 1 for each other entry).
repack() {
  local package=$1 epoch=$2 work top size entry
  work=$(mktemp -d)
  case $package in
  *.deb) dpkg-deb -R "$package" "$work/root" ;;
  *) cmake -E chdir "$work" cmake -E tar xf "$PWD/$package" ;;
  esac
  top=$(ls "$work")
  find "$work" -exec touch -h -d "@$epoch" {} +
  case $package in
  *.deb)
    size=0
    while IFS= read -r -d '' entry; do
      if [ -f "$entry" ] && [ ! -L "$entry" ]; then
        size=$((size + ($(stat -c %s "$entry") + 1023) / 1024))
      else
        size=$((size + 1))
      fi
    done < <(find "$work/root" -mindepth 1 -path "$work/root/DEBIAN" -prune -o -print0)
    sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$work/root/DEBIAN/control"
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group --build "$work/root" "$package" >/dev/null ;;
  *.tar.gz)
    tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --format=gnu -cf - "$top" |
      gzip -9n >"$package" ;;
  *.zip)
    rm "$package"
    (cd "$work" && find "$top" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 -@ "$OLDPWD/$package") ;;
  esac
  rm -rf "$work"
}

for target_toolchain in linux-x86_64: linux-aarch64:cmake/aarch64-linux-gnu.cmake \
  windows-x86_64:cmake/mingw-w64-x86_64.cmake; do
  target=${target_toolchain%%:*}
  toolchain=${target_toolchain#*:}
  build=build/package-$target
  rm -rf "$build"
  linux_options=()
  [[ $target != linux-* ]] || linux_options=(-DAZ_REQUIRE_MUSL=ON)
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} \
    "${linux_options[@]}" >/dev/null
  cmake --build "$build" >/dev/null
  if grep -qE '^(== Linked with no notice:|License: unknown)' "$build/NOTICES"; then
    echo "$target: az links objects with no notice or no known license; $build/NOTICES says:" >&2
    grep -E -B3 '^(== Linked with no notice:|License: unknown)' "$build/NOTICES" >&2
    exit 1
  fi
  (cd "$build" && cpack >/dev/null)
  packages=("$build"/*.deb "$build"/*.tar.gz "$build"/*.zip)
  [ ${#packages[@]} -gt 0 ] || { echo "no package was made for $target" >&2; exit 1; }
  epoch=$(sed -n 's/^set(CPACK_SOURCE_DATE_EPOCH "\([0-9]*\)")$/\1/p' "$build/CPackConfig.cmake")
  for package in "${packages[@]}"; do
    repack "$package" "$epoch"
  done
  mv "${packages[@]}" dist/
done

# The container image: the two Linux builds, each with the license and its notices.
version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
scripts/oci-image.sh "dist/az-$version-oci.tar" "$version" "$epoch" "$(git rev-parse HEAD 2>/dev/null || echo unknown)" \
  build/package-linux-x86_64 build/package-linux-aarch64
(cd dist && sha256sum -- * >SHA256SUMS)
cat dist/SHA256SUMS

# The signature says who made the release: a detached, ASCII-armoured
# signature of SHA256SUMS by the key that AZ_SIGNING_KEY names in gpg's
# keyring (GNUPGHOME, or ~/.gnupg). The key itself stays in the keyring.
if [ -n "${AZ_SIGNING_KEY:-}" ]; then
  command -v gpg >/dev/null || { echo "AZ_SIGNING_KEY is set, but gpg is missing: apt-get install gnupg" >&2; exit 1; }
  gpg --batch --yes --quiet --no-auto-check-trustdb --local-user "$AZ_SIGNING_KEY" --armor --detach-sign \
    --output dist/SHA256SUMS.asc dist/SHA256SUMS
  echo "dist/SHA256SUMS.asc: signed by $AZ_SIGNING_KEY"
else
  echo "SHA256SUMS is not signed: AZ_SIGNING_KEY names no key"
fi
