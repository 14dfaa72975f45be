# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The signed APT repository of the release's .debs: the pool of the
previous repository, if one is given, with the .debs added, so that a
machine can go back a version; a Packages index (and its gzip) for each
architecture of the pool's .debs, made by apt-ftparchive; Release, dated at
the release's time so that two runs give the same bytes, signed with gpg as
InRelease and Release.gpg (each signature carries the time it was made); and
az-archive-keyring.gpg, the signing key's public half as a binary keyring,
for a source's signed-by."""
import gzip
import hashlib
import pathlib
import re
import shutil
import time

from . import tools

SUITE = "stable"
COMPONENT = "main"
POOL = "pool/main/a/az"
KEYRING = "az-archive-keyring.gpg"


class RepositoryError(tools.Failure):
    pass


def _run(command, cwd=None):
    return tools.run(command, RepositoryError, cwd=cwd)


def _lost_files(previous):
    """The files that the previous repository's indices list and its pool lacks, or holds with other bytes."""
    lost = []
    for index in sorted(previous.glob(f"dists/{SUITE}/{COMPONENT}/binary-*/Packages")):
        for paragraph in index.read_text(encoding="utf-8").split("\n\n"):
            fields = dict(re.findall(r"^(Filename|SHA256): (.*)$", paragraph, re.MULTILINE))
            if not fields:
                continue
            path = previous / fields["Filename"]
            if not path.is_file() or hashlib.sha256(path.read_bytes()).hexdigest() != fields["SHA256"]:
                lost.append(fields["Filename"])
    return lost


def _add(repository, debs):
    for deb in debs:
        target = repository / POOL / deb.name
        # Machines that have a version keep its sums: the same version must not come back with other bytes.
        if target.exists() and target.read_bytes() != deb.read_bytes():
            raise RepositoryError(f"{POOL}/{deb.name} is published already, with other bytes")
        shutil.copyfile(deb, target)


def publish(repository, debs, key, epoch, previous=None):
    """Makes REPOSITORY anew of the previous repository's pool and DEBS, signed by KEY of gpg's keyring."""
    repository, debs = pathlib.Path(repository), [pathlib.Path(deb) for deb in debs]
    if previous is not None:
        previous = pathlib.Path(previous)
        if previous.resolve() == repository.resolve():
            raise RepositoryError(f"{previous} is the repository to make, which is made anew: give a copy")
        if not (previous / f"dists/{SUITE}/Release").is_file():
            raise RepositoryError(f"{previous} is no repository: it holds no dists/{SUITE}/Release")
        lost = _lost_files(previous)
        if lost:
            raise RepositoryError(f"{previous} lacks {', '.join(lost)}, which its indices list")
    if repository.exists():
        shutil.rmtree(repository)
    (repository / POOL).mkdir(parents=True)
    if previous is not None:
        _add(repository, sorted(previous.glob(f"{POOL}/*.deb")))
    _add(repository, debs)

    pool = sorted((repository / POOL).glob("*.deb"))
    architectures = sorted({_run(["dpkg-deb", "-f", str(deb), "Architecture"]).decode().strip() for deb in pool})
    suite = repository / "dists" / SUITE
    for architecture in architectures:
        folder = suite / COMPONENT / f"binary-{architecture}"
        folder.mkdir(parents=True)
        index = _run(["apt-ftparchive", "--arch", architecture, "packages", "pool"], cwd=repository)
        (folder / "Packages").write_bytes(index)
        (folder / "Packages.gz").write_bytes(gzip.compress(index, compresslevel=9, mtime=0))
    fields = {"Suite": SUITE, "Codename": SUITE, "Components": COMPONENT, "Architectures": " ".join(architectures),
              "Date": time.strftime("%a, %d %b %Y %H:%M:%S UTC", time.gmtime(epoch))}
    options = [f"-oAPT::FTPArchive::Release::{name}={value}" for name, value in fields.items()]
    release = _run(["apt-ftparchive", *options, "release", str(suite)])
    (suite / "Release").write_bytes(release)

    gpg = ["gpg", "--batch", "--yes", "--quiet", "--no-auto-check-trustdb"]
    _run([*gpg, "--local-user", key, "--clearsign", "--output", str(suite / "InRelease"), str(suite / "Release")])
    _run([*gpg, "--local-user", key, "--armor", "--detach-sign", "--output", str(suite / "Release.gpg"),
          str(suite / "Release")])
    _run([*gpg, "--export", "--output", str(repository / KEYRING), key])
    return f"{repository}: {', '.join(deb.name for deb in pool)}, signed by {key}"
