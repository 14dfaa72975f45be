#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Checks the release's Python wheels and npm packages as test suites get
# them. Python: twine check passes; Debian's pip installs the wheel into a
# fresh virtual environment offline from dist/, and its bin/az is the
# release's az, byte for byte, and answers; pip download chooses each wheel
# for its platforms (glibc and musl alike) and none for another platform.
# npm: the packages are published to a registry started here on a port
# of 127.0.0.1 that the kernel chooses (verdaccio, from the npm registry,
# with its storage in build/), a fresh project adds az-stand-in with npm
# install --save-dev, and npm test runs a test that starts az from the PATH
# and checks the bytes; node_modules/.bin/az is the release's az itself.
# Usage: scripts/check-ecosystems.sh   (after scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(python3 scripts/release version)
work=$PWD/build/ecosystems-check
rm -rf "$work"
mkdir -p "$work"
registry=''
cleanup() {
  [ -z "$registry" ] || { kill "$registry" 2>/dev/null; wait "$registry" || true; }
}
trap cleanup EXIT
failed() {
  echo "ecosystems check: $*" >&2
  exit 1
}

# The release's own az for this machine, and what it answers.
tar -C "$work" -xzf "dist/az-$version-Linux-x86_64.tar.gz"
release_az=$work/az-$version-Linux-x86_64/bin/az
cmp -s <("$release_az" version) test/consumer/version-output.txt || failed "the release's az version is not the version document"

echo "== twine check of the wheels"
wheels=(dist/az_stand_in-"$version"-*.whl)
[ ${#wheels[@]} -eq 5 ] || failed "dist/ holds ${#wheels[@]} wheels, not 5"
twine check --strict "${wheels[@]}"

echo "== Debian's pip installs az-stand-in into a fresh virtual environment, offline"
/usr/bin/python3 -m venv "$work/venv"
"$work/venv/bin/pip" install --quiet --no-index --find-links dist az-stand-in
cmp "$work/venv/bin/az" "$release_az" || failed "the virtual environment's bin/az is not the release's az"
cmp -s <("$work/venv/bin/az" version) test/consumer/version-output.txt || failed "the wheel's az does not answer"
echo "$work/venv/bin/az: the release's az; az version answers"

echo "== pip chooses each wheel for its platform, and none for another"
# pip download takes the platform tags given as they are, where pip on such
# a machine lists its own and every older one (glibc 2.31 gives 2.17 too).
for case in manylinux2014_x86_64:x86_64 manylinux_2_17_x86_64:x86_64 musllinux_1_1_x86_64:x86_64 \
  manylinux2014_aarch64:aarch64 musllinux_1_1_aarch64:aarch64 win_amd64:win_amd64 \
  macosx_11_0_arm64:macosx_11_0_arm64 macosx_14_0_arm64:macosx_11_0_arm64 \
  macosx_10_14_x86_64:macosx_10_14_x86_64 macosx_13_0_x86_64:macosx_10_14_x86_64 macosx_10_13_x86_64: \
  win32: linux_x86_64: musllinux_1_1_armv7l:; do
  platform=${case%%:*} wanted=${case#*:}
  rm -rf "$work/download"
  if "$work/venv/bin/pip" download --quiet --no-index --find-links dist --only-binary=:all: --no-deps \
    --platform "$platform" --python-version 3.11 -d "$work/download" az-stand-in 2>/dev/null; then
    chosen=$(ls "$work/download")
    [ -n "$wanted" ] && [[ $chosen == az_stand_in-"$version"-py3-none-*"$wanted"*.whl ]] ||
      failed "pip chose $chosen for $platform"
    echo "$platform: $chosen"
  else
    [ -z "$wanted" ] || failed "pip chose no wheel for $platform"
    echo "$platform: no wheel, as it should be"
  fi
done

echo "== npm: the packages published to a registry on 127.0.0.1"
mkdir -p "$work/registry"
cp test/ecosystems/registry/package.json test/ecosystems/registry/package-lock.json "$work/registry/"
(cd "$work/registry" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
cat >"$work/registry/config.yaml" <<CONF
storage: $work/registry/storage
auth:
  htpasswd:
    file: $work/registry/htpasswd
    max_users: -1
uplinks: {}
packages:
  '**':
    access: \$all
    publish: \$anonymous
log: {type: stdout, format: pretty, level: warn}
CONF
# The registry takes a port that the kernel chooses, which no other step
# can take between a choice and the bind, and names it nowhere: it is read
# from the kernel's table of listening sockets, the one of the registry's.
"$work/registry/node_modules/.bin/verdaccio" --config "$work/registry/config.yaml" --listen 127.0.0.1:0 \
  >"$work/registry/log" 2>&1 &
registry=$!
listening_port() {
  python3 - "$registry" <<'PY'
import os, sys
sockets = set()
for fd in os.listdir(f"/proc/{sys.argv[1]}/fd"):
    try:
        target = os.readlink(f"/proc/{sys.argv[1]}/fd/{fd}")
    except OSError:
        continue
    if target.startswith("socket:["):
        sockets.add(target[len("socket:["):-1])
for line in open("/proc/net/tcp").read().splitlines()[1:]:
    fields = line.split()
    if fields[3] == "0A" and fields[9] in sockets:  # 0A: listening
        print(int(fields[1].split(":")[1], 16))
        break
PY
}
port=''
for _ in $(seq 100); do
  kill -0 "$registry" 2>/dev/null || failed "the registry did not start: $(cat "$work/registry/log")"
  port=$(listening_port)
  [ -z "$port" ] || ! curl -sf "http://127.0.0.1:$port/-/ping" >/dev/null || break
  sleep 0.2
done
[ -n "$port" ] || failed "the registry listens on no port: $(cat "$work/registry/log")"
url=http://127.0.0.1:$port/
curl -sf "${url}-/ping" >/dev/null || failed "the registry does not answer: $(cat "$work/registry/log")"
# The registry takes anonymous packages; npm wants a token all the same.
printf '//127.0.0.1:%s/:_authToken=loopback\nregistry=%s\n' "$port" "$url" >"$work/npmrc"
export NPM_CONFIG_USERCONFIG=$work/npmrc NPM_CONFIG_CACHE=$work/npm-cache
for package in dist/az-stand-in-*"$version".tgz; do
  npm publish --loglevel=error "./$package" >/dev/null
  echo "published $(basename "$package")"
done

echo "== a fresh project: npm install --save-dev az-stand-in, then npm test"
project=$work/project
cp -r test/ecosystems/project "$project"
python3 - "$release_az" "$project/test/expected.json" <<'PY'
import json, subprocess, sys
words = ["version", "account show", "account get-access-token", "version --output tsv", "", "Version",
         "account list"]
answers = {w: subprocess.run([sys.argv[1], *w.split()], capture_output=True, check=True).stdout.decode("latin1")
           for w in words}
open(sys.argv[2], "w").write(json.dumps(answers, indent=2))
PY
(cd "$project" && npm install --save-dev --no-audit --no-fund --loglevel=error az-stand-in >/dev/null)
[ "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["devDependencies"]["az-stand-in"])' \
  "$project/package.json")" = "^$version" ] || failed "package.json does not name az-stand-in as a devDependency"
(cd "$project" && npm test)
linked=$(readlink -f "$project/node_modules/.bin/az")
cmp "$linked" "$release_az" || failed "node_modules/.bin/az leads to $linked, which is not the release's az"
echo "node_modules/.bin/az -> $linked: the release's az itself"
