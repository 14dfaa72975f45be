# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""az's container image as an OCI archive: an image layout in one tar, with
an index of the platforms of the table of targets' Linux rows. Each image is FROM scratch with
one layer: /usr/bin/az of that CPU, and in /usr/share/doc/az its LICENSE,
NOTICES and the release's bill of materials, az.cdx.json, where scanners
that read an image's files find it (a static az holds nothing they could
read). It runs az as 65534:65534 with no default words.

The image has one name everywhere, docker.io/library/az:VERSION, which
Docker's short name az:VERSION stands for: the index's entry carries it
for containerd's importer (and so for Docker's containerd image store) and
for podman; beside the layout, manifest.json, the index of Docker's own
archive format, which docker load reads with Docker's classic image store,
names the amd64 image az:VERSION (and az:VERSION-amd64) and each other one
az:VERSION-TAG (az:VERSION-arm64, az:VERSION-armv6), since that format has
no index of platforms.

The layout is written here rather than by an engine (podman, buildah,
umoci): an engine needs container storage and, for podman and buildah,
root or user namespaces on the machine that makes the release, and records
its own version, build history and host in the image. Written here, every
byte of the image follows from az's files, the release's time and the
commit, and no image needs an emulator."""
import dataclasses
import hashlib
import json
import time

from . import archives
from . import project


@dataclasses.dataclass
class Platform:
    architecture: str
    variant: str
    tag: str                  # the name's suffix in Docker's classic image store: az:VERSION-TAG
    az: bytes
    notices: bytes


def _json(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def image_name(version):
    return f"docker.io/library/{project.NAME}:{version}"


def docker_tags(version, tag):
    """The names that Docker's classic image store gives the image of a platform."""
    tags = [f"{project.NAME}:{version}-{tag}"]
    return ([f"{project.NAME}:{version}"] if tag == "amd64" else []) + tags


def image_archive(platforms, license_text, sbom, version, epoch, revision):
    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    annotations = {f"org.opencontainers.image.{key}": value for key, value in (
        ("title", project.NAME), ("description", project.DESCRIPTION), ("version", version),
        ("licenses", project.LICENSE), ("revision", revision), ("created", created))}
    blobs = {}

    def blob(data):
        digest = "sha256:" + hashlib.sha256(data).hexdigest()
        blobs[digest] = data
        return digest, len(data)

    descriptors, docker = [], []
    for platform in platforms:
        layer_tar = archives.tar_bytes([
            ("usr", 0o755, None), ("usr/bin", 0o755, None), ("usr/bin/az", 0o755, platform.az),
            ("usr/share", 0o755, None), ("usr/share/doc", 0o755, None), ("usr/share/doc/az", 0o755, None),
            ("usr/share/doc/az/LICENSE", 0o644, license_text), ("usr/share/doc/az/NOTICES", 0o644, platform.notices),
            ("usr/share/doc/az/az.cdx.json", 0o644, sbom)], epoch)
        layer, layer_size = blob(archives.gzip_bytes(layer_tar))
        os_platform = {"architecture": platform.architecture, "os": "linux"}
        if platform.variant:
            os_platform["variant"] = platform.variant
        config, config_size = blob(_json({
            "created": created, **os_platform,
            "config": {"User": "65534:65534", "Entrypoint": ["/usr/bin/az"], "Labels": annotations},
            "rootfs": {"type": "layers", "diff_ids": ["sha256:" + hashlib.sha256(layer_tar).hexdigest()]},
            "history": [{"created": created, "created_by": f"az {version}: /usr/bin/az and /usr/share/doc/az"}]}))
        manifest, manifest_size = blob(_json({
            "schemaVersion": 2, "mediaType": "application/vnd.oci.image.manifest.v1+json",
            "config": {"mediaType": "application/vnd.oci.image.config.v1+json", "digest": config, "size": config_size},
            "layers": [{"mediaType": "application/vnd.oci.image.layer.v1.tar+gzip", "digest": layer,
                        "size": layer_size}],
            "annotations": annotations}))
        descriptors.append({"mediaType": "application/vnd.oci.image.manifest.v1+json", "digest": manifest,
                            "size": manifest_size, "platform": os_platform})
        docker.append({"Config": "blobs/sha256/" + config.split(":")[1],
                       "RepoTags": docker_tags(version, platform.tag),
                       "Layers": ["blobs/sha256/" + layer.split(":")[1]]})
    index, index_size = blob(_json({"schemaVersion": 2, "mediaType": "application/vnd.oci.image.index.v1+json",
                                    "manifests": descriptors, "annotations": annotations}))
    top_index = _json({"schemaVersion": 2, "mediaType": "application/vnd.oci.image.index.v1+json",
                       "manifests": [{"mediaType": "application/vnd.oci.image.index.v1+json", "digest": index,
                                      "size": index_size, "annotations": {
                                          "io.containerd.image.name": image_name(version),
                                          "org.opencontainers.image.ref.name": image_name(version)}}]})
    entries = [("blobs", 0o755, None), ("blobs/sha256", 0o755, None)]
    entries += [(f"blobs/sha256/{digest.split(':')[1]}", 0o644, data) for digest, data in sorted(blobs.items())]
    entries += [("index.json", 0o644, top_index), ("manifest.json", 0o644, _json(docker)),
                ("oci-layout", 0o644, _json({"imageLayoutVersion": "1.0.0"}))]
    return archives.tar_bytes(entries, epoch)
