#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Makes the release (scripts/package.sh), signed with a throwaway key, and
# checks what dist/ holds: every package of every target, the bill of
# materials and the container image, each listed in SHA256SUMS; the
# checksums verify, and so does the signature with the public key exported
# beside it alone, which is the signing key; a changed SHA256SUMS fails the
# signature; lintian finds nothing in any .deb, and each names the source
# packages that az links in Static-Built-Using; each .deb holds a working
# /usr/lib/az/bin/az with its manual page, copyright file (with the notices
# of what az links) and changelog, and installs in throwaway roots: on a
# clean machine /usr/bin/az is then az, through Debian's alternatives, and
# beside another package that owns /usr/bin/az it installs all the same
# and leaves that one alone; each .tar.gz holds bin/az, the manual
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
expected_version=$(cat test/consumers/consumer/version-output.txt; echo x)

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
version=$(python3 -m release.tool version)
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

# A project's find_package(az 1.0 REQUIRED) gives the unpacked package's az
# (PREFIX PACKAGE_DIR PROGRAM), and find_package(az 2.0) is refused; the
# arm64 az cannot run here, so its package is only seen to hold the package
# files.
finds_package() {
  holds "$1" "$2/azConfig.cmake" "$2/azConfigVersion.cmake"
  ! is_arm64 "$3" || return 0
  cmake -DPREFIX="$1" -DPACKAGE_DIR="$2" -DPROGRAM="$3" -DWORK_DIR="$scratch/find-package" \
    -P test/consumers/installed_package.cmake >/dev/null
}

# An empty machine for dpkg: its database and the alternatives' folders.
# Maintainer scripts run outside it, with DPKG_ROOT naming it, which
# update-alternatives follows.
dpkg_root() {
  mkdir -p "$1/var/lib/dpkg/info" "$1/var/lib/dpkg/updates" "$1/var/lib/dpkg/alternatives" \
    "$1/etc/alternatives" "$1/usr/bin"
  touch "$1/var/lib/dpkg/status"
  # A program of the machine's own, so that /usr/bin outlives any package's leaving it, as it does.
  touch "$1/usr/bin/sh"
}
# The machine's own manual pages, likewise.
with_manual_pages() {
  mkdir -p "$1/usr/share/man/man1"
  touch "$1/usr/share/man/man1/sh.1.gz"
}
in_root() {
  dpkg --root="$1" --force-script-chrootless --log=/dev/null "${@:2}" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; echo "dpkg --root=$1 ${*:2} failed" >&2; exit 1; }
}

# Other packages that hold /usr/bin/az, as the cloud command-line tool's may:
# other-az owns it and az(1) as files; alternative-az offers its own
# /usr/bin/az and az(1) through an alternative of another name.
other_package() {
  local name=$1 root=$scratch/$1
  mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$root/usr/lib/$name"
  printf '%s\n' "Package: $name" 'Version: 1.0' 'Architecture: all' 'Maintainer: Someone <someone@example.com>' \
    "Description: another package that offers /usr/bin/az" >"$root/DEBIAN/control"
  printf '#!/bin/sh\necho %s\n' "$name" >"$root/$2"
  chmod 0755 "$root/$2"
  printf 'another az(1)\n' | gzip -9n >"$root/$3"
  if [ -n "${4:-}" ]; then
    printf '#!/bin/sh\nset -e\n%s\n' "$4" >"$root/DEBIAN/postinst"
    printf '#!/bin/sh\nset -e\n[ "$1" != remove ] || update-alternatives --remove %s /%s\n' "$name" "$2" \
      >"$root/DEBIAN/prerm"
    chmod 0755 "$root/DEBIAN/postinst" "$root/DEBIAN/prerm"
  fi
  dpkg-deb --root-owner-group --build "$root" "$scratch/$name.deb" >/dev/null
}
other_package other-az usr/bin/az usr/share/man/man1/az.1.gz
other_package alternative-az usr/lib/alternative-az/az usr/lib/alternative-az/az.1.gz \
  "[ \"\$1\" != configure ] || update-alternatives --install /usr/bin/az alternative-az /usr/lib/alternative-az/az 20 --slave /usr/share/man/man1/az.1.gz alternative-az.1.gz /usr/lib/alternative-az/az.1.gz"

# The links of az's alternative in ROOT lead to its az and its manual page (where the machine has
# a folder for manual pages), or, with "none", are not there.
links_are() {
  local root=$1 expected=$2 what=$3
  if [ "$expected" = none ]; then
    [ ! -e "$root/usr/bin/az" ] && [ ! -L "$root/usr/bin/az" ] && [ ! -L "$root/usr/share/man/man1/az.1.gz" ] &&
      ! DPKG_ROOT=$root update-alternatives --query az >/dev/null 2>&1 ||
      { echo "$deb: $what, /usr/bin/az or az(1) is still there" >&2; exit 1; }
    return
  fi
  [ "$(readlink "$root/usr/bin/az")" = /etc/alternatives/az ] &&
    [ "$(readlink "$root/etc/alternatives/az")" = /usr/lib/az/bin/az ] &&
    { [ ! -d "$root/usr/share/man/man1" ] ||
      { [ "$(readlink "$root/usr/share/man/man1/az.1.gz")" = /etc/alternatives/az.1.gz ] &&
        [ "$(readlink "$root/etc/alternatives/az.1.gz")" = /usr/lib/az/share/man/man1/az.1.gz ]; }; } ||
    { echo "$deb: $what, /usr/bin/az or az(1) is not az's" >&2; exit 1; }
}
# A file of ROOT is another package's own.
holds_other() {
  grep -q "$3" "$1/$2" 2>/dev/null || zgrep -q "$3" "$1/$2" ||
    { echo "$deb: $4, $2 is no longer the other package's" >&2; exit 1; }
}

# az's .deb in throwaway roots, in the cases that debhelper's scripts
# handle and beside each other package.
installs_beside_another_az() {
  local deb=$1 root=$scratch/root
  # A machine without manual pages, as container images are.
  rm -rf "$root"
  dpkg_root "$root"
  in_root "$root" --force-architecture -i "$deb"
  links_are "$root" az "on a machine without manual pages"
  [ ! -e "$root/usr/share/man/man1" ] || { echo "$deb made a folder for manual pages" >&2; exit 1; }

  rm -rf "$root"
  dpkg_root "$root"
  with_manual_pages "$root"
  in_root "$root" --force-architecture -i "$deb"
  links_are "$root" az "on a clean machine"
  # A deconfigure for another package, then its abort, leaves az as it was.
  DPKG_ROOT=$root sh "$root/var/lib/dpkg/info/az.prerm" deconfigure in-favour other-az 1.0
  DPKG_ROOT=$root sh "$root/var/lib/dpkg/info/az.postinst" abort-deconfigure in-favour other-az 1.0
  links_are "$root" az "after a deconfigure and its abort"
  in_root "$root" -r az
  links_are "$root" none "after az is removed"

  rm -rf "$root"
  dpkg_root "$root"
  with_manual_pages "$root"
  in_root "$root" -i "$scratch/other-az.deb"
  in_root "$root" --force-architecture -i "$deb"
  holds_other "$root" usr/bin/az other-az "beside other-az"
  holds_other "$root" usr/share/man/man1/az.1.gz "another az" "beside other-az"
  cmp -s "$root/usr/lib/az/bin/az" "$scratch/$(basename "$deb")/usr/lib/az/bin/az" ||
    { echo "$deb: beside other-az, /usr/lib/az/bin/az is not az" >&2; exit 1; }
  in_root "$root" -r other-az
  links_are "$root" az "once other-az is removed"

  rm -rf "$root"
  dpkg_root "$root"
  with_manual_pages "$root"
  in_root "$root" -i "$scratch/alternative-az.deb"
  in_root "$root" --force-architecture -i "$deb"
  [ "$(readlink "$root/usr/bin/az")" = /etc/alternatives/alternative-az ] &&
    [ "$(readlink "$root/usr/share/man/man1/az.1.gz")" = /etc/alternatives/alternative-az.1.gz ] ||
    { echo "$deb: beside alternative-az, /usr/bin/az or az(1) is no longer alternative-az's" >&2; exit 1; }
  [ -x "$root/usr/lib/az/bin/az" ] || { echo "$deb: beside alternative-az, az is not installed" >&2; exit 1; }
}

debs=("dist/az_${version}_amd64.deb" "dist/az_${version}_arm64.deb")
archives=("dist/az-$version-Linux-x86_64.tar.gz" "dist/az-$version-Linux-aarch64.tar.gz")
zips=("dist/az-$version-windows-x86_64.zip")
macos_archives=("dist/az-$version-macOS-arm64.tar.gz:arm64:11.0" "dist/az-$version-macOS-x86_64.tar.gz:x86_64:10.14")
wheels=("dist/az_stand_in-$version-py3-none-manylinux_2_5_x86_64.manylinux1_x86_64.manylinux_2_12_x86_64.manylinux2010_x86_64.manylinux_2_17_x86_64.manylinux2014_x86_64.musllinux_1_1_x86_64.whl"
  "dist/az_stand_in-$version-py3-none-manylinux_2_17_aarch64.manylinux2014_aarch64.musllinux_1_1_aarch64.whl"
  "dist/az_stand_in-$version-py3-none-win_amd64.whl" "dist/az_stand_in-$version-py3-none-win_arm64.whl"
  "dist/az_stand_in-$version-py3-none-macosx_11_0_arm64.whl"
  "dist/az_stand_in-$version-py3-none-macosx_10_14_x86_64.whl")
npm_packages=("dist/az-stand-in-$version.tgz" "dist/az-stand-in-linux-x64-$version.tgz"
  "dist/az-stand-in-linux-arm64-$version.tgz" "dist/az-stand-in-win32-x64-$version.tgz"
  "dist/az-stand-in-darwin-arm64-$version.tgz" "dist/az-stand-in-darwin-x64-$version.tgz")
expected=$(printf '%s\n' "${debs[@]}" "${archives[@]}" "${zips[@]}" "${macos_archives[@]%%:*}" "${wheels[@]}" \
  "${npm_packages[@]}" \
  "dist/az-$version-oci.tar" "dist/az-$version.cdx.json" dist/SHA256SUMS dist/SHA256SUMS.asc dist/release-key.asc |
  sort)
made=$(printf '%s\n' dist/* | sort)
[ "$made" = "$expected" ] || { printf 'dist/ holds\n%s\nand should hold\n%s\n' "$made" "$expected" >&2; exit 1; }
[ "$(cut -d' ' -f3 dist/SHA256SUMS | sort)" = "$(ls dist | grep -vxE 'SHA256SUMS(\.asc)?|release-key\.asc' | sort)" ] ||
  { echo "SHA256SUMS does not list every package" >&2; exit 1; }
# One lintian for all: each start loads its whole set of checks.
lintian --fail-on error,warning "${debs[@]}" 2>/dev/null
for deb in "${debs[@]}"; do
  root=$scratch/$(basename "$deb")
  dpkg-deb -x "$deb" "$root"
  holds "$root" usr/lib/az/bin/az usr/lib/az/share/man/man1/az.1.gz usr/share/doc/az/copyright \
    usr/share/doc/az/changelog.gz
  [ ! -e "$root/usr/bin/az" ] && [ ! -e "$root/usr/share/man/man1/az.1.gz" ] ||
    { echo "$deb holds /usr/bin/az or az(1) itself" >&2; exit 1; }
  answers_version "$root/usr/lib/az/bin/az"
  declares "$root/usr/share/doc/az/copyright" "Files: modules/az/\*" \
    " On Debian systems, the complete text of the GNU General Public License version 3 can be found in /usr/share/common-licenses/GPL-3\." \
    " musl's start files, from the Debian package .*" " musl's C library, from the Debian package .*" \
    "$(arm_notice "$root/usr/lib/az/bin/az")"
  static_built_using=$(dpkg-deb -f "$deb" Static-Built-Using)
  [[ $static_built_using == "musl (= "*"), gcc-12"* ]] ||
    { echo "$deb: Static-Built-Using is '$static_built_using'" >&2; exit 1; }
  finds_package "$root/usr" lib/az/cmake "$root/usr/lib/az/bin/az"
  installs_beside_another_az "$deb"
  echo "$deb: lintian-clean; /usr/lib/az/bin/az answers az version; manual page, changelog, copyright with" \
    "musl's notices; Static-Built-Using: $static_built_using; find_package(az); /usr/bin/az and az(1) through" \
    "the alternatives on a clean machine, after a deconfigure and its abort, and once another package's" \
    "/usr/bin/az and az(1) are removed; installs beside them and beside another package's alternative"
done
for archive in "${archives[@]}"; do
  tar -C "$scratch" -xzf "$archive"
  top=$scratch/$(basename "$archive" .tar.gz)
  holds "$top" bin/az share/man/man1/az.1.gz share/doc/az/README.md share/doc/az/LICENSE share/doc/az/NOTICES
  answers_version "$top/bin/az"
  declares "$top/share/doc/az/NOTICES" "== musl's start files" "== musl's C library" "$(arm_notice "$top/bin/az")"
  finds_package "$top" lib/cmake/az "$top/bin/az"
  echo "$archive: bin/az answers az version; manual page, README, LICENSE, NOTICES with musl's; find_package(az)"
done
# The macOS az: what macOS's loader checks, the code signature's page hashes, and its answer under the
# CPU emulator; its notices name no code of others.
for archive_cpu_target in "${macos_archives[@]}"; do
  IFS=: read -r archive cpu target <<<"$archive_cpu_target"
  tar -C "$scratch" -xzf "$archive"
  top=$scratch/$(basename "$archive" .tar.gz)
  holds "$top" bin/az share/man/man1/az.1.gz share/doc/az/README.md share/doc/az/LICENSE share/doc/az/NOTICES
  python3 test/emulated/check_macho.py "$top/bin/az" "$cpu" "$target" _signal,_write
  [ "$(/usr/bin/python3 test/emulated/macho_run.py "$top/bin/az" version; echo x)" = "$expected_version" ] ||
    { echo "$archive: bin/az does not answer az version under the emulator" >&2; exit 1; }
  declares "$top/share/doc/az/NOTICES" ".*No code of others is linked into it.*"
  echo "$archive: bin/az, signed, for macOS $target on $cpu, answers az version under the emulator; manual" \
    "page, README, LICENSE and NOTICES"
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
