# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Checks of a made release that read its files themselves, for the
release's pytest cases: the bill of materials against the link maps of the
builds and the files of dist/, and the image archive's layout, tar headers
and platforms."""
import hashlib
import io
import json
import pathlib
import re
import subprocess
import tarfile

from helpers import RELEASED_LINUX
from release.tool import archives
from release.tool import msi
from release.tool import oci
from release.tool import project
from release.tool import release
from release.tool import rpm
from release.tool import sbom


class CheckError(Exception):
    pass


# Where each kind of artefact holds its az.
_PROGRAM = re.compile(r"(?:[^/]+/bin|[^/]+\.data/scripts|package/bin|\./usr/lib/az/bin|\./usr/bin)/az(?:\.exe)?")


def program_in(artefact):
    """The az program that the artefact holds, or None."""
    name = artefact.name
    if name.endswith(".deb"):
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", artefact], check=True, capture_output=True).stdout
        entries = archives.read_tar(tar)
    elif name.endswith(".rpm"):
        entries = rpm.entries(artefact)
    elif name.endswith((".tar.gz", ".tgz")):
        entries = archives.read_tar_gz(artefact)
    elif name.endswith((".zip", ".whl")):
        entries = archives.read_zip(artefact)
    elif name.endswith(".msi"):
        return msi.program_in(artefact)
    else:
        return None
    found = [data for entry, mode, data in entries if data is not None and _PROGRAM.fullmatch(entry)]
    if len(found) > 1:
        raise CheckError(f"{artefact} holds {len(found)} programs named az")
    return found[0] if found else None


def program_of(packages):
    """The az program of a target, as the first of its packages that holds one holds it."""
    for package in packages:
        data = program_in(package)
        if data is not None:
            return data
    raise CheckError(f"none of {[p.name for p in packages]} holds az")


def _sha256(component):
    return next((h["content"] for h in component.get("hashes", []) if h["alg"] == "SHA-256"), None)


def check_sbom(document_path, build_folders):
    """Every artefact of dist/ but the document, the image, the checksums and
    the package repositories (its folders) is listed with its hashes, and with the program it holds nested in it,
    with its hash; each program of a build is held by some artefact, and
    depends on exactly the packages that its link map shows."""
    document_path = pathlib.Path(document_path)
    dist = document_path.parent
    bom = json.loads(document_path.read_text(encoding="utf-8"))
    by_ref = {c["bom-ref"]: c for c in bom.get("components", [])}
    depends = {d["ref"]: d.get("dependsOn", []) for d in bom.get("dependencies", [])}
    version = project.version()
    unlisted = {document_path.name, f"az-{version}-oci.tar", "SHA256SUMS", "SHA256SUMS.asc", "release-key.asc",
                release.SOME_TARGETS}
    files = sorted(p.name for p in dist.iterdir() if p.name not in unlisted and p.is_file())
    listed = sorted(c["name"] for c in by_ref.values() if c["type"] == "file")
    if files != listed:
        raise CheckError(f"{document_path} lists the files {listed}, where dist/ holds {files}")
    held = {}   # the az programs nested in each file, by bom-ref
    for name in files:
        component = by_ref[f"file:{name}"]
        if _sha256(component) != hashlib.sha256((dist / name).read_bytes()).hexdigest():
            raise CheckError(f"{document_path}: the hash of {name} is not that of dist/{name}")
        held[name] = {c["bom-ref"]: c for c in component.get("components", []) if c["type"] == "application"}
        data = program_in(dist / name)
        if [_sha256(c) for c in held[name].values()] != ([hashlib.sha256(data).hexdigest()] if data else []):
            raise CheckError(f"{document_path}: {name} holds {'an az' if data else 'no az'}, "
                             f"where the document nests {list(held[name]) or 'none'} in it")
    for folder in build_folders:
        build = release.load_build(folder)
        holders = [name for name in files if sbom.program_ref(build.target, name) in held[name]]
        if not holders:
            raise CheckError(f"{document_path}: no artefact holds the az of {build.target}")
        data = program_of([dist / name for name in holders])
        linked = sorted({item.package.purl for item in build.linked})
        for name in holders:
            ref = sbom.program_ref(build.target, name)
            if _sha256(held[name][ref]) != hashlib.sha256(data).hexdigest():
                raise CheckError(f"{document_path}: the hash of the az of {build.target} in {name} is not that of "
                                 "its packages")
            declared = sorted(depends.get(ref, []))
            if declared != linked:
                raise CheckError(f"{document_path}: the az of {build.target} in {name} depends on {declared}, "
                                 f"where its link map shows {linked}")
        for purl in linked:
            component = by_ref.get(purl)
            if component is None or component.get("purl") != purl or not component.get("licenses"):
                raise CheckError(f"{document_path}: {purl} is not listed with its package URL and licenses")
    return f"{document_path}: {len(files)} artefacts and {len(build_folders)} programs, each with the packages " \
           "that its link map shows"


def check_image(archive_path, epoch):
    """Every entry of the archive and of each layer is owned by 0:0 with no
    names, has the release's time and the mode of its kind; the index lists
    the platforms of the Linux targets of the table (linux/amd64,
    linux/arm64/v8, linux/arm/v7, ...), and each config says the same
    platform; manifest.json names each image by its tag, the amd64 one also
    without; the reference names are full."""
    def headers(tar, where):
        for member in tar.getmembers():
            wanted = 0o755 if member.isdir() or member.name == "usr/bin/az" else 0o644
            if (member.uid, member.gid, member.uname, member.gname) != (0, 0, "", ""):
                raise CheckError(f"{where}: {member.name} is owned by {member.uid}:{member.gid} "
                                 f"({member.uname}:{member.gname})")
            if member.mtime != epoch:
                raise CheckError(f"{where}: {member.name} has the time {member.mtime}, not {epoch}")
            if member.mode != wanted or not (member.isdir() or member.isfile()):
                raise CheckError(f"{where}: {member.name} has the mode {member.mode:o}, not {wanted:o}")

    version = project.version()
    with tarfile.open(archive_path) as tar:
        headers(tar, archive_path)

        def read(name):
            return tar.extractfile(name).read()

        def blob(digest):
            return read("blobs/sha256/" + digest.split(":", 1)[1])

        top = json.loads(read("index.json"))
        annotations = top["manifests"][0]["annotations"]
        for key in ("io.containerd.image.name", "org.opencontainers.image.ref.name"):
            if annotations.get(key) != oci.image_name(version):
                raise CheckError(f"{archive_path}: index.json names the image {annotations.get(key)} for {key}, "
                                 f"not {oci.image_name(version)}")
        index = json.loads(blob(top["manifests"][0]["digest"]))
        platforms = {}
        for descriptor in index["manifests"]:
            platform = descriptor["platform"]
            name = "/".join(filter(None, (platform["os"], platform["architecture"], platform.get("variant"))))
            manifest = json.loads(blob(descriptor["digest"]))
            config = json.loads(blob(manifest["config"]["digest"]))
            said = "/".join(filter(None, (config["os"], config["architecture"], config.get("variant"))))
            if said != name:
                raise CheckError(f"{archive_path}: the image of {name} has the config of {said}")
            for layer in manifest["layers"]:
                with tarfile.open(fileobj=io.BytesIO(blob(layer["digest"])), mode="r:gz") as layer_tar:
                    headers(layer_tar, f"{archive_path}: the layer of {name}")
            platforms[name] = (manifest["config"]["digest"], [layer["digest"] for layer in manifest["layers"]])
        wanted = {"/".join(filter(None, ("linux", platform["architecture"], platform["variant"]))): platform["tag"]
                  for target in RELEASED_LINUX for platform in target.oci}
        if sorted(platforms) != sorted(wanted):
            raise CheckError(f"{archive_path}: the index lists {sorted(platforms)}, not {sorted(wanted)}")
        docker = json.loads(read("manifest.json"))
        expected = [{"Config": "blobs/sha256/" + platforms[name][0].split(":")[1],
                     "RepoTags": oci.docker_tags(version, tag),
                     "Layers": ["blobs/sha256/" + layer.split(":")[1] for layer in platforms[name][1]]}
                    for name, tag in wanted.items()]
        if docker != expected:
            raise CheckError(f"{archive_path}: manifest.json is {docker}, not {expected}")
    return f"{archive_path}: owner 0:0, modes and times right in the archive and each layer; " \
           f"{', '.join(wanted)}; named {oci.image_name(version)} for containerd and podman; " \
           "manifest.json names each CPU's image for Docker's classic store"
