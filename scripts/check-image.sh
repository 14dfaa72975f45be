#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Checks the release's container image, dist/az-VERSION-oci.tar, with a real
# engine and a real registry, all on the loopback: podman loads it and runs
# each query, plain and with --read-only --network none --cap-drop all as
# the image's own user; a job image made FROM scratch with COPY --from takes
# az out of it and answers; skopeo pushes the whole index to Debian's
# docker-registry, started here on a free port of 127.0.0.1, and podman
# pulls it back by digest and runs it; skopeo reads the archive as Docker's
# own archive format, as docker load does. Then it reads the archive itself:
# the release tooling checks its tar headers and each layer's (owner 0:0,
# modes, the release's time), the platforms (linux/amd64, linux/arm64/v8)
# and the names for Docker and containerd; each image is one layer holding
# only az and its documents, with az's user, entry point and annotations,
# and each az is the release's build of that CPU. The arm64
# image cannot run as a container here (the machine has no binfmt_misc), so
# its az answers under qemu's user-mode emulator instead.
# podman runs with a configuration and storage of its own in the build tree
# (runc, cgroupfs, resource limits no higher than this process's, the vfs
# driver), leaving the machine's own container configuration alone.
# Usage: scripts/check-image.sh   (after scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(python3 -m release.tool version)
archive=$PWD/dist/az-$version-oci.tar
[ -f "$archive" ] || { echo "$archive is missing: run scripts/package.sh first" >&2; exit 1; }
work=$PWD/build/image-check
rm -rf "$work"
mkdir -p "$work"
registry=''
cleanup() {
  [ -z "$registry" ] || { kill "$registry" 2>/dev/null || true; wait "$registry" || true; }
  rm -rf "$work"
}
trap cleanup EXIT
failed() {
  echo "image check: $*" >&2
  exit 1
}

# The limits that containers get may not exceed this process's own: raising
# one needs a capability that the machine's processes lack.
limit() {
  local value
  value=$(ulimit "$1")
  [ "$value" = unlimited ] || [ "$value" -gt 1024 ] && value=1024
  echo "$value"
}
cat >"$work/containers.conf" <<CONF
[containers]
default_ulimits = ["nofile=$(limit -Sn):$(limit -Sn)", "nproc=$(limit -Su):$(limit -Su)"]
[engine]
runtime = "runc"
cgroup_manager = "cgroupfs"
events_logger = "file"
CONF
cat >"$work/storage.conf" <<CONF
[storage]
driver = "vfs"
graphroot = "$work/storage"
runroot = "$work/run"
CONF
echo 'unqualified-search-registries = []' >"$work/registries.conf"
export CONTAINERS_CONF=$work/containers.conf CONTAINERS_STORAGE_CONF=$work/storage.conf
export CONTAINERS_REGISTRIES_CONF=$work/registries.conf
podman=(podman --root "$work/storage" --runroot "$work/run" --storage-driver vfs)

# What each answer must be: the release's own x86-64 az run here, whose
# version document is also checked against the fixture.
mkdir "$work/release-amd64" "$work/release-arm64"
tar -C "$work/release-amd64" --strip-components=1 -xzf "dist/az-$version-Linux-x86_64.tar.gz"
tar -C "$work/release-arm64" --strip-components=1 -xzf "dist/az-$version-Linux-aarch64.tar.gz"
cmp -s <("$work/release-amd64/bin/az" version) test/consumers/consumer/version-output.txt ||
  failed "the release's az version is not the version document"
queries=("version" "account show" "account get-access-token" "version --output tsv --query x"
  "account show -o none --subscription y" "account get-access-token --resource z --help")
silent=("" "Version" "--version" "account" "account list" "show version")

# Runs the image with the given podman options and each case, and checks
# the bytes on standard output, that standard error is empty, and status 0.
answers_everything() {
  local image=$1 words status
  shift
  for words in "${queries[@]}" "${silent[@]}"; do
    status=0
    # shellcheck disable=SC2086 # the words are split on purpose
    "${podman[@]}" run --rm "$@" "$image" $words >"$work/out" 2>"$work/err" || status=$?
    # shellcheck disable=SC2086
    cmp -s "$work/out" <("$work/release-amd64/bin/az" $words) && [ ! -s "$work/err" ] && [ $status -eq 0 ] ||
      failed "podman run $* $image $words: status $status, output $(od -c "$work/out" | head -3), error $(cat "$work/err")"
  done
}

echo "== podman loads $(basename "$archive") and runs each query"
"${podman[@]}" load -q -i "$archive" >/dev/null
image=docker.io/library/az:$version
answers_everything "$image"
# The name that Docker and the README use, which podman resolves to the same
# image. Here and below the containers get no network: az needs none, and
# setting one up costs a container more than az's run.
answers_everything "az:$version" --network none
[ "$("${podman[@]}" image inspect --format '{{.Config.User}} {{.Config.Entrypoint}} {{.Config.Cmd}}' "$image")" = \
  "65534:65534 [/usr/bin/az] []" ] || failed "$image does not run /usr/bin/az as 65534:65534 with no default words"
echo "== the same, read-only, with no network and no capabilities, as the image's user 65534:65534"
answers_everything "$image" --read-only --network none --cap-drop all

echo "== a job image takes az out of it with COPY --from"
mkdir "$work/job"
printf '%s\n' 'FROM scratch' "COPY --from=az:$version /usr/bin/az /usr/bin/az" 'ENTRYPOINT ["/usr/bin/az"]' \
  >"$work/job/Containerfile"
"${podman[@]}" build -q --pull=never -t localhost/job "$work/job" >/dev/null
answers_everything localhost/job --network none

echo "== skopeo pushes the index to a registry on 127.0.0.1; podman pulls it by digest"
cat >"$work/registry.yml" <<CONF
version: 0.1
log:
  level: info
storage:
  filesystem:
    rootdirectory: $work/registry
http:
  addr: 127.0.0.1:0
CONF
# The log is made here: the background job opens it only once it is
# scheduled, which may be after the first read below.
: >"$work/registry.log"
docker-registry serve "$work/registry.yml" >>"$work/registry.log" 2>&1 &
registry=$!
port=''
for _ in $(seq 600); do
  port=$(sed -n 's/.*msg="listening on 127\.0\.0\.1:\([0-9]*\)".*/\1/p' "$work/registry.log")
  [ -z "$port" ] || break
  kill -0 "$registry" || failed "the registry did not start: $(cat "$work/registry.log")"
  sleep 0.1
done
[ -n "$port" ] || failed "the registry names no port: $(cat "$work/registry.log")"
skopeo --insecure-policy copy -q --all --dest-tls-verify=false --digestfile "$work/digest" \
  "oci-archive:$archive" "docker://127.0.0.1:$port/az:$version"
index_digest=$(tar -xOf "$archive" index.json | jq -r '.manifests[0].digest')
[ "$(cat "$work/digest")" = "$index_digest" ] || failed "the registry holds another index than the archive"
pulled=127.0.0.1:$port/az@$index_digest
"${podman[@]}" pull -q --tls-verify=false "$pulled" >/dev/null
answers_everything "$pulled" --network none
kill "$registry"
wait "$registry" || true
registry=''

echo "== skopeo reads the archive as Docker's archive format, as docker load does with its classic store"
for tag_platform in "az:$version:linux/amd64" "az:$version-amd64:linux/amd64" "az:$version-arm64:linux/arm64"; do
  tag=${tag_platform%:*}
  [ "$(skopeo inspect --format '{{.Os}}/{{.Architecture}}' "docker-archive:$archive:$tag")" = "${tag_platform##*:}" ] ||
    failed "skopeo does not read $tag in $archive as a Docker archive of the ${tag_platform##*:} image"
done

echo "== the archive: tar headers, platforms and names"
python3 -m release.tool check-image "$archive" build/package-linux-x86_64

echo "== the archive: an index of linux/amd64 and linux/arm64, each image az and its documents only"
mkdir "$work/layout"
tar -C "$work/layout" -xf "$archive"
blob() { cat "$work/layout/blobs/sha256/${1#sha256:}"; }
[ "$(jq -r '.manifests | length' "$work/layout/index.json")" = 1 ] || failed "index.json names more than one image"
index=$(blob "$index_digest")
[ "$(jq -r '[.manifests[].platform | "\(.os)/\(.architecture)"] | sort | join(" ")' <<<"$index")" = \
  "linux/amd64 linux/arm64" ] || failed "the index lists other platforms: $index"
revision=$(git rev-parse HEAD 2>/dev/null || echo unknown)
created=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}" +%Y-%m-%dT%H:%M:%SZ)
for architecture in amd64 arm64; do
  manifest=$(blob "$(jq -r ".manifests[] | select(.platform.architecture == \"$architecture\") | .digest" <<<"$index")")
  config=$(blob "$(jq -r .config.digest <<<"$manifest")")
  [ "$(jq -r '.layers | length' <<<"$manifest")" = 1 ] || failed "$architecture: not one layer"
  blob "$(jq -r '.layers[0].digest' <<<"$manifest")" >"$work/layer-$architecture.tar.gz"
  files=$(tar -tzf "$work/layer-$architecture.tar.gz" | LC_ALL=C sort | tr '\n' ' ')
  [ "$files" = "usr/ usr/bin/ usr/bin/az usr/share/ usr/share/doc/ usr/share/doc/az/ usr/share/doc/az/LICENSE \
usr/share/doc/az/NOTICES usr/share/doc/az/az.cdx.json " ] ||
    failed "$architecture: the layer holds $files"
  for json in "$manifest" "$config"; do
    ! grep -qF "$PWD" <<<"$json" || failed "$architecture: the image names the build folder $PWD"
  done
  [ "$(jq -c '[.architecture, .os, .config.User, .config.Entrypoint, .config.Cmd]' <<<"$config")" = \
    "[\"$architecture\",\"linux\",\"65534:65534\",[\"/usr/bin/az\"],null]" ] || failed "$architecture: $config"
  for labels in "$(jq -c .config.Labels <<<"$config")" "$(jq -c .annotations <<<"$manifest")"; do
    [ "$(jq -r '[."org.opencontainers.image.title", ."org.opencontainers.image.version",
      ."org.opencontainers.image.licenses", ."org.opencontainers.image.revision",
      ."org.opencontainers.image.created"] | join(" ")' <<<"$labels")" = "az $version MIT $revision $created" ] ||
      failed "$architecture: annotations $labels"
    jq -e '."org.opencontainers.image.description"' <<<"$labels" >/dev/null ||
      failed "$architecture: no description in $labels"
  done
  mkdir "$work/root-$architecture"
  tar -C "$work/root-$architecture" -xzf "$work/layer-$architecture.tar.gz"
  cmp -s "$work/root-$architecture/usr/bin/az" "$work/release-$architecture/bin/az" ||
    failed "$architecture: /usr/bin/az is not the release's az"
  cmp -s "$work/root-$architecture/usr/share/doc/az/LICENSE" LICENSE || failed "$architecture: another LICENSE"
  cmp -s "$work/root-$architecture/usr/share/doc/az/NOTICES" "$work/release-$architecture/share/doc/az/NOTICES" ||
    failed "$architecture: the notices are not those of the release's az"
  cmp -s "$work/root-$architecture/usr/share/doc/az/az.cdx.json" "dist/az-$version.cdx.json" ||
    failed "$architecture: the bill of materials is not the release's"
done
cmp -s <(qemu-aarch64-static -0 az "$work/root-arm64/usr/bin/az" version) test/consumers/consumer/version-output.txt ||
  failed "the arm64 image's az does not answer az version under qemu"
echo "$(basename "$archive"): $(stat -c %s "$archive") bytes; compressed layers: amd64 $(stat -c %s \
  "$work/layer-amd64.tar.gz") bytes, arm64 $(stat -c %s "$work/layer-arm64.tar.gz") bytes"
