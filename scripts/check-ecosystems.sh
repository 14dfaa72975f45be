#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Checks the release's Python wheels and npm packages as test suites get
# them. Python: twine check passes; Debian's pip installs the wheel into a
# fresh virtual environment offline from dist/, and its bin/az is the
# release's az, byte for byte, and answers; pip download chooses each wheel
# for its platforms (glibc and musl alike) and none for another platform.
# npm: the packages are published to a registry started here on a port
# of 127.0.0.1 that the kernel chooses (verdaccio, with its storage in
# build/; it and the package managers are installed from their lock files
# by scripts/test-tools.sh); then with each package manager (this
# machine's npm, Debian 12's npm 9.2, pnpm, yarn 1, yarn 4 with PnP and with
# node_modules, all but the first from the lock file in
# test/release/ecosystems/managers), a fresh project adds az-stand-in as a dev
# dependency, its test script starts az from the PATH and checks the bytes,
# and the manager's exec starts az; npx az-stand-in answers in the project
# and outside any. Without its platform package, az says so in one line.
# Usage: scripts/check-ecosystems.sh   (after scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(python3 -m release.tool version)
work=$PWD/build/ecosystems-check
rm -rf "$work"
mkdir -p "$work"
registry=''
cleanup() {
  [ -z "$registry" ] || { kill "$registry" 2>/dev/null || true; wait "$registry" || true; }
}
trap cleanup EXIT
failed() {
  echo "ecosystems check: $*" >&2
  exit 1
}

# The release's own az for this machine, and what it answers.
tar -C "$work" -xzf "dist/az-$version-Linux-x86_64.tar.gz"
release_az=$work/az-$version-Linux-x86_64/bin/az
cmp -s <("$release_az" version) test/consumers/consumer/version-output.txt || failed "the release's az version is not the version document"

echo "== twine check of the wheels"
wheels=(dist/az_stand_in-"$version"-*.whl)
[ ${#wheels[@]} -eq 6 ] || failed "dist/ holds ${#wheels[@]} wheels, not 6"
twine check --strict "${wheels[@]}"

echo "== Debian's pip installs az-stand-in into a fresh virtual environment, offline"
/usr/bin/python3 -m venv "$work/venv"
"$work/venv/bin/pip" install --quiet --no-index --find-links dist az-stand-in
cmp "$work/venv/bin/az" "$release_az" || failed "the virtual environment's bin/az is not the release's az"
cmp -s <("$work/venv/bin/az" version) test/consumers/consumer/version-output.txt || failed "the wheel's az does not answer"
echo "$work/venv/bin/az: the release's az; az version answers"

echo "== pip chooses each wheel for its platform, and none for another"
# pip download takes the platform tags given as they are, where pip on such
# a machine lists its own and every older one (glibc 2.31 gives 2.17 too).
# Each case is one pip download in one process, the virtual environment's
# pip: a start of pip costs a second, the choice a tenth of that.
"$work/venv/bin/python" - "$work/download" "$version" <<'PY' || failed "pip chose wrongly"
import contextlib, fnmatch, os, shutil, sys
from pip._internal.cli.main import main as pip

download, version = sys.argv[1:]
cases = {"manylinux2014_x86_64": "x86_64", "manylinux_2_17_x86_64": "x86_64", "manylinux2010_x86_64": "x86_64",
         "manylinux1_x86_64": "x86_64", "manylinux_2_5_x86_64": "x86_64", "musllinux_1_1_x86_64": "x86_64",
         "manylinux2014_aarch64": "aarch64", "musllinux_1_1_aarch64": "aarch64", "manylinux2010_aarch64": None,
         "win_amd64": "win_amd64", "win_arm64": "win_arm64", "macosx_11_0_arm64": "macosx_11_0_arm64",
         "macosx_14_0_arm64": "macosx_11_0_arm64", "macosx_10_14_x86_64": "macosx_10_14_x86_64",
         "macosx_13_0_x86_64": "macosx_10_14_x86_64", "macosx_10_13_x86_64": None, "win32": None,
         "linux_x86_64": None, "musllinux_1_1_armv7l": None}
wrong = 0
for platform, wanted in cases.items():
    shutil.rmtree(download, ignore_errors=True)
    with open(os.devnull, "w") as quiet, contextlib.redirect_stderr(quiet):
        status = pip(["download", "--quiet", "--no-index", "--find-links", "dist", "--only-binary=:all:",
                      "--no-deps", "--platform", platform, "--python-version", "3.11", "-d", download, "az-stand-in"])
    chosen = sorted(os.listdir(download)) if status == 0 else []
    if wanted is None:
        fits = not chosen
    else:
        fits = len(chosen) == 1 and fnmatch.fnmatch(chosen[0], f"az_stand_in-{version}-py3-none-*{wanted}*.whl")
    print(f"{platform}: {chosen[0] if chosen else 'no wheel'}" + ("" if fits else f", where it should be {wanted or 'none'}"))
    wrong += not fits
sys.exit(1 if wrong else 0)
PY

echo "== the package managers: Debian 12's npm, pnpm, yarn 1 and yarn 4, from the lock file in test/release/ecosystems/managers"
managers=$(scripts/test-tools.sh test/release/ecosystems/managers)
npm9=(node "$managers/node_modules/npm/bin/npm-cli.js")
pnpm=("$managers/node_modules/.bin/pnpm")
yarn1=(node "$managers/node_modules/yarn/bin/yarn.js" --silent)
yarn4=(node "$managers/node_modules/@yarnpkg/cli-dist/bin/yarn.js")
# The value at the keys given in the JSON file given.
json_value() {
  python3 -c 'import functools, json, operator, sys
print(functools.reduce(operator.getitem, sys.argv[2:], json.load(open(sys.argv[1]))))' "$@"
}
# A manager's version, from its package.json: asked for it, each would start node and load itself.
version_of() {
  json_value "$managers/node_modules/$1/package.json" version
}

echo "== npm: the packages published to a registry on 127.0.0.1"
registry_tools=$(scripts/test-tools.sh test/release/ecosystems/registry)
mkdir -p "$work/registry"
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
"$registry_tools/node_modules/.bin/verdaccio" --config "$work/registry/config.yaml" --listen 127.0.0.1:0 \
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
for _ in $(seq 300); do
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
# The platform packages first: az-stand-in names them.
for package in dist/az-stand-in-*-"$version".tgz "dist/az-stand-in-$version.tgz"; do
  npm publish --loglevel=error "./$package" >/dev/null
  echo "published $(basename "$package")"
done

expected=$work/expected.json
python3 - "$release_az" "$expected" <<'PY'
import json, subprocess, sys
words = ["version", "account show", "account get-access-token", "version --output tsv", "", "Version",
         "account list"]
answers = {w: subprocess.run([sys.argv[1], *w.split()], capture_output=True, check=True).stdout.decode("latin1")
           for w in words}
open(sys.argv[2], "w").write(json.dumps(answers, indent=2))
PY


# A fresh project, as test/release/ecosystems/project is: its test script starts az from the PATH.
new_project() {
  rm -rf "$1"
  cp -r test/release/ecosystems/project "$1"
  cp "$expected" "$1/test/expected.json"
}
# In the project DIR, the command given, with the word "version", prints the version document, writes
# nothing on standard error and exits with 0.
answers_version() {
  local dir=$1
  shift
  (cd "$dir" && "$@" version >"$work/out" 2>"$work/err") || failed "in $dir, $* version failed: $(cat "$work/err")"
  cmp -s "$work/out" test/consumers/consumer/version-output.txt || failed "in $dir, $* version printed: $(head -c 300 "$work/out")"
  [ ! -s "$work/err" ] || failed "in $dir, $* version wrote to standard error: $(cat "$work/err")"
}
# The project names az-stand-in as a dev dependency, and its test script passes all its cases.
passes() {
  local name=$1 project=$2
  shift 2
  [ "$(json_value "$project/package.json" devDependencies az-stand-in)" = "^$version" ] ||
    failed "$name: package.json does not name az-stand-in as a devDependency"
  (cd "$project" && "$@" test >"$work/test.log" 2>&1) || { cat "$work/test.log"; failed "$name: the test script failed"; }
  grep -qx '# pass 7' "$work/test.log" || { cat "$work/test.log"; failed "$name: the test script did not pass 7 cases"; }
  echo "$name: az-stand-in is a dev dependency; the project's test script passes its 7 cases"
}

project=$work/project-npm
new_project "$project"
(cd "$project" && npm install --save-dev --no-audit --no-fund --loglevel=error az-stand-in >/dev/null)
passes "npm $(npm --version)" "$project" npm
answers_version "$project" npm exec -- az
answers_version "$project" npx az-stand-in
mkdir -p "$work/anywhere"
answers_version "$work/anywhere" npx --yes az-stand-in
echo "npm exec -- az, and npx az-stand-in in the project and outside any, answer"

project=$work/project-npm9
new_project "$project"
(cd "$project" && "${npm9[@]}" install --save-dev --no-audit --no-fund --loglevel=error az-stand-in >/dev/null)
passes "npm $(version_of npm)" "$project" "${npm9[@]}"
answers_version "$project" "${npm9[@]}" exec -- az

project=$work/project-pnpm
new_project "$project"
(cd "$project" && "${pnpm[@]}" add -D --store-dir "$work/pnpm-store" --cache-dir "$work/pnpm-cache" \
  az-stand-in >/dev/null)
passes "pnpm $(version_of pnpm)" "$project" "${pnpm[@]}"
answers_version "$project" "${pnpm[@]}" exec az

project=$work/project-yarn1
new_project "$project"
(cd "$project" && "${yarn1[@]}" add -D --registry "$url" --cache-folder "$work/yarn1-cache" --no-progress \
  az-stand-in >/dev/null)
passes "yarn $(version_of yarn)" "$project" "${yarn1[@]}"
answers_version "$project" "${yarn1[@]}" exec az

# yarn 4 takes a version only a day after it was published (npmMinimalAgeGate), and under the test
# command's CI=true it would refuse to write the lock file. Its global folder, where it keeps the
# registry's answers across projects, is this run's own: another run's registry listened on another
# port, and its tarball addresses would be taken from there.
for linker in pnp node-modules; do
  project=$work/project-yarn4-$linker
  new_project "$project"
  printf '%s\n' "nodeLinker: $linker" "npmRegistryServer: \"${url%/}\"" 'unsafeHttpWhitelist: ["127.0.0.1"]' \
    'enableGlobalCache: false' "globalFolder: \"$work/yarn4-global\"" 'enableTelemetry: false' \
    'npmMinimalAgeGate: 0' 'enableImmutableInstalls: false' >"$project/.yarnrc.yml"
  touch "$project/yarn.lock"
  (cd "$project" && "${yarn4[@]}" add -D az-stand-in >"$work/yarn4.log" 2>&1) ||
    { cat "$work/yarn4.log"; failed "yarn 4 ($linker) did not add az-stand-in"; }
  passes "yarn $(version_of @yarnpkg/cli-dist) ($linker)" "$project" "${yarn4[@]}"
  answers_version "$project" "${yarn4[@]}" exec az
  answers_version "$project" "${yarn4[@]}" run az
done
[ ! -e "$work/project-yarn4-pnp/node_modules" ] || failed "yarn 4 with PnP made a node_modules"
echo "yarn 4 (PnP and node-modules): yarn exec az and yarn run az answer"

# Where the optional dependencies were left out, or no package fits, az-stand-in installs all the
# same, and az says why in one line on standard error and exits with 1, printing nothing.
project=$work/project-without-platform-package
new_project "$project"
(cd "$project" && npm install --save-dev --omit=optional --no-audit --no-fund --loglevel=error az-stand-in >/dev/null)
[ ! -e "$project/node_modules/az-stand-in-linux-x64" ] || failed "--omit=optional installed the platform package"
says_why() {
  local why=$1 status=0
  shift
  (cd "$project" && "$@" version >"$work/out" 2>"$work/err") || status=$?
  [ "$status" -eq 1 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^az: $why" "$work/err" ||
    failed "$* version: exit status $status, printed '$(cat "$work/out")', said '$(cat "$work/err")'"
  echo "without a package for it, az says: $(cat "$work/err")"
}
says_why "az-stand-in-linux-x64, the az for this platform (linux-x64), is not installed" node_modules/.bin/az
# The launcher as it would start on a platform that has no package.
says_why "az-stand-in has no az for this platform, freebsd-x64; it has one for linux-x64, linux-arm64" \
  node -e "Object.defineProperty(process, 'platform', {value: 'freebsd'}); require('./node_modules/az-stand-in/az')"
