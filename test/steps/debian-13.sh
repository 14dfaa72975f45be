#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Runs, in a minimal Debian 13 root, the builds and suites whose tools
# differ from Debian 12's: the workflows of the presets built by GCC, Clang,
# the cross compilers, MinGW-w64 and LLVM, with the sanitizers, glibc's
# dynamic loader, Wine, qemu and Unicorn; the release tooling's unit tests;
# a release of every row (scripts/package.sh, unsigned); and the notices of
# those builds, made from the root's own copyright files. The root is
# mmdebstrap's minbase variant of Debian 13 with what scripts/setup.sh
# installs there, made once and kept unpacked in
# ~/.cache/az-test-tools (XDG_CACHE_HOME) under the hash of what chooses its
# packages. Each run mounts it, in a mount namespace of its own so that its
# mounts end with it, as the lower layer of an overlay whose writes go to
# build/debian-13 (or on a copy of it), and builds a copy of the sources
# there: the kept root is never written. Every part runs; the step fails if one did.
# Usage: test/steps/debian-13.sh   (as root)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ "$(id -u)" -eq 0 ] || { echo "the Debian 13 step makes and enters a root, which needs root" >&2; exit 1; }
presets=(default clang dynamic sanitize linux-arm windows macos-arm64)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/az-test-tools
# What makes the root: the suite of Debian, the variant and the set-up inside.
words=(--variant=minbase trixie)
kept=$cache/debian-13-root-$( (echo "${words[*]}"; cat scripts/setup.sh targets.json) | sha256sum | cut -c1-16)
work=$PWD/build/debian-13

# A copy of the sources, as they are in this tree, in the folder given.
copy_sources() {
  mkdir -p "$1"
  tar --exclude=./build --exclude=./dist --exclude=./.git --exclude=__pycache__ -cf - . | tar -C "$1" -xf -
}

rm -rf "$work"
mkdir -p "$work/root" "$work/changes" "$work/overlay"
if [ ! -d "$kept" ]; then
  mkdir -p "$cache"
  rm -rf "$kept.partial"
  mkdir "$kept.partial"
  copy_sources "$work/sources"
  # The root trusts the certificate authorities that this machine adds to Debian's
  # (/usr/local/share/ca-certificates), so that it reaches the npm registry as the machine does.
  mmdebstrap --quiet --mode=root "${words[@]}" \
    --customize-hook='mkdir "$1/root/az"' --customize-hook="sync-in '$work/sources' /root/az" \
    --customize-hook='cp -r /usr/local/share/ca-certificates/. "$1/usr/local/share/ca-certificates/"' \
    --customize-hook='chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt /root/az/scripts/setup.sh test' \
    --customize-hook='rm -rf "$1/root/az" "$1/root/.npm"' \
    "$kept.partial" || { rm -rf "$kept.partial"; exit 1; }
  mv "$kept.partial" "$kept"
  rm -rf "$work/sources"
fi

# Each part, a command run in the root's copy of the sources, with its outcome in a line.
parts=()
for preset in "${presets[@]}"; do
  parts+=("cmake --workflow --preset $preset")
done
parts+=("python3 -m pytest -p no:cacheprovider test/release/test_release_tooling.py")
parts+=("scripts/package.sh")
for preset in default linux-arm windows macos-arm64; do
  parts+=("python3 -m release.tool notices build/$preset/modules/az/az.map build/notices/$preset")
done
environment=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root PYTHONPYCACHEPREFIX=/root/az/build/python-cache
  CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}")
export -f copy_sources
unshare --mount --propagation private bash -c '
  kept=$1 work=$2 environment=$3
  shift 3
  root=$work/root
  # Where build/ is on a file system that an overlay cannot write to (an overlay itself), a copy.
  mount -t overlay overlay -o "lowerdir=$kept,upperdir=$work/changes,workdir=$work/overlay" "$root" 2>/dev/null ||
    cp -a "$kept/." "$root"
  copy_sources "$root/root/az"
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  failed=()
  for part; do
    echo "debian-13: $part"
    if chroot "$root" /usr/bin/env -i $environment sh -c "cd /root/az && $part"; then
      echo "debian-13: passed: $part"
    else
      echo "debian-13: FAILED: $part"
      failed+=("$part")
    fi
  done
  echo "debian-13: ${#failed[@]} of $# parts failed"
  [ ${#failed[@]} -eq 0 ] || { printf "debian-13: failed: %s\n" "${failed[@]}"; exit 1; }
' debian-13 "$kept" "$work" "${environment[*]}" "${parts[@]}"
