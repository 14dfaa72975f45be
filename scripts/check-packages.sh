#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Makes the release (scripts/package.sh), signed with a throwaway key, and
# checks what dist/ holds: every package of every target, the bill of
# materials and the container image, each listed in SHA256SUMS; the
# checksums verify, and so does the signature with the public key exported
# beside it alone, which is the signing key; a changed SHA256SUMS fails the
# signature; lintian finds nothing in any .deb, and each names the source
# packages that az links in Static-Built-Using; each .deb installs a
# working /usr/bin/az with its manual page, copyright file (with the notices
# of what az links) and changelog; each .tar.gz holds bin/az, the manual
# page, README, LICENSE and NOTICES; the .zip holds bin/az.exe, README,
# LICENSE and NOTICES, which name no Debian path; the arm64 packages carry
# the notice of Arm Limited's string functions; the x86-64 .deb and .tar.gz
# serve find_package(az) to a CMake project.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
scratch=$(mktemp -d /tmp/az-packages.XXXXXX)
export GNUPGHOME=$scratch/gnupg
trap 'gpgconf --kill gpg-agent 2>/dev/null || true; rm -rf "$scratch"' EXIT

# The release is signed with a throwaway key, made here in a keyring of its own.
mkdir -m 0700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-generate-key 'az release check <az@example.com>' ed25519 sign never \
  2>/dev/null
key=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | sed -n 's/^fpr:*\([0-9A-F]*\):$/\1/p' | head -1)
AZ_SIGNING_KEY=$key scripts/package.sh >/dev/null
(cd dist && sha256sum --quiet -c SHA256SUMS)
echo "SHA256SUMS: verified"
gpg --batch --quiet --verify dist/SHA256SUMS.asc dist/SHA256SUMS 2>/dev/null
sed 's/^./0/' dist/SHA256SUMS >"$scratch/SHA256SUMS.changed"
if gpg --batch --quiet --verify dist/SHA256SUMS.asc "$scratch/SHA256SUMS.changed" 2>/dev/null; then
  echo "a changed SHA256SUMS passes the signature" >&2
  exit 1
fi
! grep -rlq 'BEGIN PGP PRIVATE' dist || { echo "dist/ holds a private key" >&2; exit 1; }
# A downloader has only the exported public key: it alone verifies, and its
# fingerprint is the signing key's.
mkdir -m 0700 "$scratch/downloader"
gpg --homedir "$scratch/downloader" --batch --quiet --import dist/release-key.asc 2>/dev/null
gpg --homedir "$scratch/downloader" --batch --quiet --verify dist/SHA256SUMS.asc dist/SHA256SUMS 2>/dev/null
[ "$(gpg --homedir "$scratch/downloader" --batch --with-colons --list-keys 2>/dev/null |
  sed -n 's/^fpr:*\([0-9A-F]*\):$/\1/p' | head -1)" = "$key" ] ||
  { echo "dist/release-key.asc is not the signing key" >&2; exit 1; }
echo "SHA256SUMS.asc: verifies with dist/release-key.asc, the release key; a changed SHA256SUMS does not"
expected_version=$(cat test/consumer/version-output.txt; echo x)

# Whether the program is an arm64 one (ELF machine 0xb7), which runs here
# only under the emulator.
is_arm64() {
  [ "$(od -An -tx1 -j18 -N2 "$1")" = " b7 00" ]
}

# An arm64 az runs under the emulator, with its own name as word 0.
answers_version() {
  local run=()
  ! is_arm64 "$1" || run=(qemu-aarch64-static -0 az)
  [ "$("${run[@]}" "$1" version; echo x)" = "$expected_version" ]
}

# Fails unless the unpacked package in the folder holds each file named after it.
holds() {
  local root=$1 file
  shift
  for file; do
    [ -f "$root/$file" ] || { echo "${root#"$scratch"/} lacks $file" >&2; exit 1; }
  done
}

# Every package of every target, and nothing else besides SHA256SUMS.
version=$(python3 scripts/release version)
# Fails unless the notices file has a line that is each text given (a pattern).
declares() {
  local file=$1 line
  shift
  for line; do
    grep -qx "$line" "$file" || { echo "$file lacks the line: $line" >&2; exit 1; }
  done
}

# The notices that an az of the CPU must carry, beside its C library's:
# on arm64, musl's string functions are Arm Limited's.
arm_notice() {
  if is_arm64 "$1"; then echo ".*2012-2018 Arm Limited\."; else echo ".*Rich Felker.*"; fi
}

# A project's find_package(az 1.0 REQUIRED) gives the unpacked package's az,
# and find_package(az 2.0) is refused; the arm64 az cannot run here, so its
# package is only seen to hold the package files.
finds_package() {
  holds "$1" lib/cmake/az/azConfig.cmake lib/cmake/az/azConfigVersion.cmake
  ! is_arm64 "$1/bin/az" || return 0
  cmake -DPREFIX="$1" -DWORK_DIR="$scratch/find-package" -P test/installed_package.cmake >/dev/null
}

debs=("dist/az_${version}_amd64.deb" "dist/az_${version}_arm64.deb")
archives=("dist/az-$version-Linux-x86_64.tar.gz" "dist/az-$version-Linux-aarch64.tar.gz")
zips=("dist/az-$version-windows-x86_64.zip")
expected=$(printf '%s\n' "${debs[@]}" "${archives[@]}" "${zips[@]}" "dist/az-$version-oci.tar" \
  "dist/az-$version.cdx.json" dist/SHA256SUMS dist/SHA256SUMS.asc dist/release-key.asc | sort)
made=$(printf '%s\n' dist/* | sort)
[ "$made" = "$expected" ] || { printf 'dist/ holds\n%s\nand should hold\n%s\n' "$made" "$expected" >&2; exit 1; }
[ "$(cut -d' ' -f3 dist/SHA256SUMS | sort)" = "$(ls dist | grep -vxE 'SHA256SUMS(\.asc)?|release-key\.asc' | sort)" ] ||
  { echo "SHA256SUMS does not list every package" >&2; exit 1; }
for deb in "${debs[@]}"; do
  lintian --fail-on error,warning "$deb" 2>/dev/null
  root=$scratch/$(basename "$deb")
  dpkg-deb -x "$deb" "$root"
  holds "$root" usr/bin/az usr/share/man/man1/az.1.gz usr/share/doc/az/copyright usr/share/doc/az/changelog.gz
  answers_version "$root/usr/bin/az"
  declares "$root/usr/share/doc/az/copyright" "Files: usr/bin/az" " musl's start files, from the Debian package .*" \
    " musl's C library, from the Debian package .*" "$(arm_notice "$root/usr/bin/az")"
  static_built_using=$(dpkg-deb -f "$deb" Static-Built-Using)
  [[ $static_built_using == "musl (= "*"), gcc-12"* ]] ||
    { echo "$deb: Static-Built-Using is '$static_built_using'" >&2; exit 1; }
  finds_package "$root/usr"
  echo "$deb: lintian-clean; /usr/bin/az answers az version; manual page, changelog, copyright with musl's" \
    "notices; Static-Built-Using: $static_built_using; find_package(az)"
done
for archive in "${archives[@]}"; do
  tar -C "$scratch" -xzf "$archive"
  top=$scratch/$(basename "$archive" .tar.gz)
  holds "$top" bin/az share/man/man1/az.1.gz share/doc/az/README.md share/doc/az/LICENSE share/doc/az/NOTICES
  answers_version "$top/bin/az"
  declares "$top/share/doc/az/NOTICES" "== musl's start files" "== musl's C library" "$(arm_notice "$top/bin/az")"
  finds_package "$top"
  echo "$archive: bin/az answers az version; manual page, README, LICENSE, NOTICES with musl's; find_package(az)"
done
for zip in "${zips[@]}"; do
  root=$scratch/$(basename "$zip")
  mkdir "$root"
  (cd "$root" && cmake -E tar xf "$OLDPWD/$zip")
  top=$root/$(basename "$zip" .zip)
  holds "$top" bin/az.exe README.md LICENSE NOTICES
  declares "$top/NOTICES" "== MinGW-w64's start-up code" "== GCC's runtime library (libgcc, crtbegin and crtend)"
  ! grep -nE '/usr/share|Debian (GNU/Linux )?systems' "$top/NOTICES" ||
    { echo "$top/NOTICES speaks of Debian paths" >&2; exit 1; }
  echo "$zip: bin/az.exe, README.md, LICENSE and NOTICES with MinGW-w64's and GCC's"
done
