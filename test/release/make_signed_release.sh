#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Makes the release (scripts/package.sh) signed with a throwaway RSA key,
# made fresh in a keyring of its own, whose copy it leaves in
# build/release-signing/gnupg and whose fingerprint it writes to
# build/release-signing/fingerprint: the checks of the release
# (test/release/test_packages.py, test_rpm.py) verify dist/ against those.
# The keyring itself is a folder of its own under the system's temporary
# folder, removed at the end: gpg-agent makes its sockets in it on a
# machine without /run/user/UID, and a socket's path is limited to 107
# bytes, which a folder in the sources may exceed.
# Usage: test/release/make_signed_release.sh [--target NAME...]   (as scripts/package.sh takes them)
set -euo pipefail
cd "$(dirname "$0")/../.."
signing=build/release-signing
GNUPGHOME=$(mktemp -d)
export GNUPGHOME
trap 'gpgconf --kill gpg-agent 2>/dev/null || true; rm -rf "$GNUPGHOME"' EXIT

rm -rf "$signing"
mkdir -p "$signing"
mkdir -m 0700 "$signing/gnupg"
gpg --batch --quiet --passphrase '' --quick-generate-key 'az release check <az@example.com>' rsa3072 sign never \
  2>/dev/null
gpg --batch --with-colons --list-secret-keys 2>/dev/null | sed -n 's/^fpr:*\([0-9A-F]*\):$/\1/p' | head -1 \
  >"$signing/fingerprint"
[ -s "$signing/fingerprint" ] || { echo "gpg made no signing key" >&2; exit 1; }
tar -C "$GNUPGHOME" --exclude='./S.*' -cf - . | tar -C "$signing/gnupg" -xf -
# The repositories are read where they are made: dist/'s URL, in which a space is %20.
dist_url=$(python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$PWD/dist")
AZ_SIGNING_KEY=$(cat "$signing/fingerprint") AZ_RELEASE_URL=$dist_url scripts/package.sh "$@"
