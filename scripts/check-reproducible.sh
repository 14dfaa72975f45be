#!/usr/bin/env bash
# Builds az (GCC, Clang, arm64) and az.exe a second time, from a copy of the
# sources in another folder, and compares them byte for byte with the builds
# in build/; then makes the release in both folders (scripts/package.sh) and
# compares the packages, through their SHA256SUMS.
set -euo pipefail
cd "$(dirname "$0")/.."
copy=$(mktemp -d /tmp/az-reproducible.XXXXXX)
trap 'rm -rf "$copy"' EXIT
mkdir "$copy/elsewhere"
tar --exclude=./build --exclude=./dist -cf - . | tar -C "$copy/elsewhere" -xf -
status=0
compare() {
  if cmp "$1" "$2"; then
    echo "identical: $3 ($(stat -c %s "$1") bytes, sha256 $(sha256sum <"$1" | cut -c1-16))"
  else
    echo "DIFFERENT: $3" >&2
    status=1
  fi
}
for preset_program in default:bin/az clang:bin/az linux-arm64:bin/az windows:bin/az.exe; do
  preset=${preset_program%%:*}
  program=${preset_program#*:}
  (cd "$copy/elsewhere" && cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null &&
    cmake --build --preset "$preset" --target az >/dev/null)
  compare "build/$preset/$program" "$copy/elsewhere/build/$preset/$program" "$preset $program"
done
[ -f dist/SHA256SUMS ] || scripts/package.sh >/dev/null
(cd "$copy/elsewhere" && scripts/package.sh >/dev/null)
compare dist/SHA256SUMS "$copy/elsewhere/dist/SHA256SUMS" "the packages' SHA256SUMS"
exit $status
