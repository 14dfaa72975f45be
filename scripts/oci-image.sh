#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Writes az's container image as an OCI archive (an OCI image layout in one
# tar): an image index for linux/amd64 and linux/arm64, each image FROM
# scratch with one layer that holds /usr/bin/az (the build's bin/az) and
# /usr/share/doc/az/LICENSE and NOTICES (the build's notices of what is
# linked into its az), owned by root; it runs az as 65534:65534 with no
# default words.
# Usage: scripts/oci-image.sh OUTPUT VERSION EPOCH REVISION AMD64_BUILD ARM64_BUILD
#
# The layout is written here with tar, gzip and sha256sum rather than by an
# engine (podman, buildah, umoci): an engine needs container storage and,
# for podman and buildah, root or user namespaces on the machine that makes
# the release, and records its own version, build history and host in the
# image. Written here, every byte of the image follows from az's files, the
# release's SOURCE_DATE_EPOCH and the commit, and the arm64 image needs no
# emulator. The tests load, run, push and pull the result with podman,
# skopeo and a registry.
set -euo pipefail
output=$1 version=$2 epoch=$3 revision=$4 amd64_build=$5 arm64_build=$6
license=$(dirname "$0")/../LICENSE
created=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
blobs=$work/layout/blobs/sha256
mkdir -p "$blobs"

# The same names, in the order of an archive made with --sort=name, the
# times of the release, owner root.
reproducible_tar() {
  tar -C "$1" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --format=ustar -cf - "${@:2}"
}

# Stores standard input as a blob and prints its digest and size.
blob() {
  local digest
  cat >"$work/blob"
  digest=$(sha256sum <"$work/blob" | cut -d' ' -f1)
  mv "$work/blob" "$blobs/$digest"
  echo "sha256:$digest $(stat -c %s "$blobs/$digest")"
}

annotations=$(printf '"org.opencontainers.image.%s":"%s",' \
  title az \
  description "Offline stand-in for the cloud command-line tool in tests: fixed answers to version, account show and account get-access-token" \
  version "$version" licenses MIT revision "$revision" created "$created")
annotations={${annotations%,}}

manifests=''
for platform in "amd64:$amd64_build:" "arm64:$arm64_build:v8"; do
  IFS=: read -r architecture build variant <<<"$platform"
  root=$work/root-$architecture
  install -D -m 0755 "$build/bin/az" "$root/usr/bin/az"
  install -d -m 0755 "$root/usr/share/doc/az"
  install -m 0644 "$license" "$build/NOTICES" "$root/usr/share/doc/az/"
  find "$root" -type d -exec chmod 0755 {} +
  reproducible_tar "$root" usr >"$work/layer.tar"
  diff_id=sha256:$(sha256sum <"$work/layer.tar" | cut -d' ' -f1)
  read -r layer layer_size < <(gzip -9n <"$work/layer.tar" | blob)
  os_platform="\"architecture\":\"$architecture\",\"os\":\"linux\"${variant:+,\"variant\":\"$variant\"}"

  read -r config config_size < <(printf '%s' "{\"created\":\"$created\",$os_platform,\
\"config\":{\"User\":\"65534:65534\",\"Entrypoint\":[\"/usr/bin/az\"],\"Labels\":$annotations},\
\"rootfs\":{\"type\":\"layers\",\"diff_ids\":[\"$diff_id\"]},\
\"history\":[{\"created\":\"$created\",\"created_by\":\"az $version: /usr/bin/az and /usr/share/doc/az\"}]}" | blob)
  read -r manifest manifest_size < <(printf '%s' "{\"schemaVersion\":2,\
\"mediaType\":\"application/vnd.oci.image.manifest.v1+json\",\
\"config\":{\"mediaType\":\"application/vnd.oci.image.config.v1+json\",\"digest\":\"$config\",\"size\":$config_size},\
\"layers\":[{\"mediaType\":\"application/vnd.oci.image.layer.v1.tar+gzip\",\"digest\":\"$layer\",\"size\":$layer_size}],\
\"annotations\":$annotations}" | blob)
  manifests+="{\"mediaType\":\"application/vnd.oci.image.manifest.v1+json\",\"digest\":\"$manifest\",\
\"size\":$manifest_size,\"platform\":{$os_platform}},"
done

read -r index index_size < <(printf '%s' "{\"schemaVersion\":2,\
\"mediaType\":\"application/vnd.oci.image.index.v1+json\",\"manifests\":[${manifests%,}],\
\"annotations\":$annotations}" | blob)
printf '%s' '{"imageLayoutVersion":"1.0.0"}' >"$work/layout/oci-layout"
printf '%s' "{\"schemaVersion\":2,\"mediaType\":\"application/vnd.oci.image.index.v1+json\",\
\"manifests\":[{\"mediaType\":\"application/vnd.oci.image.index.v1+json\",\"digest\":\"$index\",\
\"size\":$index_size,\"annotations\":{\"org.opencontainers.image.ref.name\":\"az:$version\"}}]}" >"$work/layout/index.json"
find "$work/layout" -type d -exec chmod 0755 {} +
find "$work/layout" -type f -exec chmod 0644 {} +
reproducible_tar "$work/layout" oci-layout index.json blobs >"$output"
