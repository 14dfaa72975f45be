#!/usr/bin/env bash
# Makes a release: builds every package of every target with a plain Release
# build, into dist/, and writes dist/SHA256SUMS. Two runs on one commit, in
# any folders, give the same bytes (the times inside are the last commit's).
# Usage: scripts/package.sh
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
scripts/setup.sh package
rm -rf dist
mkdir dist

# CPack lists the files of a .tar.gz or .zip in the order that the file
# system gives them, which differs from one file system to another. Each is
# made again with its files in name order, the time SOURCE_DATE_EPOCH of the
# build (which CPack's .deb already uses) and owner root.
repack() {
  local archive=$1 epoch=$2 work top
  work=$(mktemp -d)
  cmake -E chdir "$work" cmake -E tar xf "$PWD/$archive"
  top=$(ls "$work")
  find "$work" -exec touch -h -d "@$epoch" {} +
  case $archive in
  *.tar.gz)
    tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --format=gnu -cf - "$top" |
      gzip -9n >"$archive" ;;
  *.zip)
    rm "$archive"
    (cd "$work" && find "$top" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 -@ "$OLDPWD/$archive") ;;
  esac
  rm -rf "$work"
}
for target_toolchain in linux-x86_64: windows-x86_64:cmake/mingw-w64-x86_64.cmake; do
  target=${target_toolchain%%:*}
  toolchain=${target_toolchain#*:}
  build=build/package-$target
  rm -rf "$build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >/dev/null
  cmake --build "$build" >/dev/null
  (cd "$build" && cpack >/dev/null)
  packages=("$build"/*.deb "$build"/*.tar.gz "$build"/*.zip)
  [ ${#packages[@]} -gt 0 ] || { echo "no package was made for $target" >&2; exit 1; }
  epoch=$(sed -n 's/^set(CPACK_SOURCE_DATE_EPOCH "\([0-9]*\)")$/\1/p' "$build/CPackConfig.cmake")
  for package in "${packages[@]}"; do
    [[ $package == *.deb ]] || repack "$package" "$epoch"
  done
  mv "${packages[@]}" dist/
done
(cd dist && sha256sum -- * >SHA256SUMS)
cat dist/SHA256SUMS
