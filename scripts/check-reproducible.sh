#!/usr/bin/env bash
# Builds az and az.exe a second time from a copy of the sources in another
# folder and compares them byte for byte with the builds in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
copy=$(mktemp -d /tmp/az-reproducible.XXXXXX)
trap 'rm -rf "$copy"' EXIT
mkdir "$copy/elsewhere"
tar --exclude=./build --exclude=./.git -cf - . | tar -C "$copy/elsewhere" -xf -
status=0
for preset_program in default:bin/az clang:bin/az windows:bin/az.exe; do
  preset=${preset_program%%:*}
  program=${preset_program#*:}
  (cd "$copy/elsewhere" && cmake --preset "$preset" -DBUILD_TESTING=OFF >/dev/null &&
    cmake --build --preset "$preset" --target az >/dev/null)
  if cmp "build/$preset/$program" "$copy/elsewhere/build/$preset/$program"; then
    echo "identical: $program ($(stat -c %s "build/$preset/$program") bytes, sha256 $(sha256sum <"build/$preset/$program" | cut -c1-16))"
  else
    echo "DIFFERENT: $program" >&2
    status=1
  fi
done
exit $status
