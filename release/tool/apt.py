# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The signed APT repository of the release's .debs: the pool of the
previous repository, if one is given, with the .debs added, so that a
machine can go back a version (taken only once the previous repository's
InRelease, or Release and Release.gpg, is found signed by the release's own
key, each file of its dists/ has the sum that the signed Release gives, and
each file of its pool is one that those indices name, with their sum); a
Packages index (and its gzip) for each architecture of the pool's .debs,
made by apt-ftparchive; Release, dated at the release's time so that two
runs give the same bytes, signed with gpg as InRelease and Release.gpg
(each signature carries the time it was made); and az-archive-keyring.gpg,
the signing key's public half as a binary keyring, for a source's
signed-by."""
import gzip
import hashlib
import pathlib
import re
import shutil
import time

from . import gpg
from . import tools

SUITE = "stable"
COMPONENT = "main"
POOL = "pool/main/a/az"
KEYRING = "az-archive-keyring.gpg"


class RepositoryError(tools.Failure):
    pass


def _run(command, cwd=None):
    return tools.run(command, RepositoryError, cwd=cwd)


def _sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def _signed_release(previous, key):
    """The previous repository's Release, as its signature by KEY holds it."""
    suite = previous / "dists" / SUITE
    try:
        if (suite / "InRelease").is_file():
            return gpg.verified(suite / "InRelease", key)
        if (suite / "Release").is_file() and (suite / "Release.gpg").is_file():
            return gpg.verified(suite / "Release.gpg", key, data=suite / "Release")
    except gpg.GpgError as error:
        raise RepositoryError(error) from None
    raise RepositoryError(f"{suite} holds neither InRelease nor Release with Release.gpg: nothing is signed there")


def _verified_indices(previous, key):
    """The previous repository's Packages indices and their paragraphs, each checked by the sum that its signed
    Release gives; raises RepositoryError for a file of dists/ that the signed Release does not give with its
    bytes."""
    deb822 = tools.python_module("debian.deb822", "python3-debian", RepositoryError)
    suite = previous / "dists" / SUITE
    release = deb822.Release(_signed_release(previous, key).decode("utf-8"))
    sums = {entry["name"]: entry["sha256"] for entry in release.get("SHA256", [])}
    if not sums:
        raise RepositoryError(f"{suite}: its signed Release gives no SHA256 sums")
    signatures = {"Release", "InRelease", "Release.gpg"}
    for path in sorted(path for path in suite.rglob("*") if path.is_file()):
        name = path.relative_to(suite).as_posix()
        if name in signatures:
            continue
        if name not in sums:
            raise RepositoryError(f"{path}: its signed Release does not cover it")
        if _sha256(path) != sums[name]:
            raise RepositoryError(f"{path}: its bytes are other than those that its signed Release gives")
    indices = []
    for name in sorted(sums):
        if not (suite / name).is_file():
            raise RepositoryError(f"{suite / name}: missing, where its signed Release lists it")
        if re.fullmatch(rf"{COMPONENT}/binary-[^/]+/Packages", name):
            indices.append((suite / name, list(deb822.Packages.iter_paragraphs(
                (suite / name).read_bytes().splitlines(True), use_apt_pkg=False))))
    return indices


def _verified_pool(previous, key):
    """The previous repository's .debs, each as a verified index names it, with the sum that it gives."""
    named = {}
    for index, paragraphs in _verified_indices(previous, key):
        for paragraph in paragraphs:
            if "Filename" not in paragraph or "SHA256" not in paragraph:
                raise RepositoryError(f"{index}: a paragraph of it gives no Filename with its SHA256")
            named[paragraph["Filename"]] = paragraph["SHA256"]
    for path in sorted(path for path in (previous / "pool").rglob("*") if path.is_file()):
        if path.relative_to(previous).as_posix() not in named:
            raise RepositoryError(f"{path}: no index that its signed Release covers names it")
    lost = [name for name, sha256 in sorted(named.items())
            if not (previous / name).is_file() or _sha256(previous / name) != sha256]
    if lost:
        raise RepositoryError(f"{previous} lacks {', '.join(lost)}, which its indices list")
    return [previous / name for name in sorted(named)]


def publish(repository, debs, key, epoch, previous=None):
    """Makes REPOSITORY anew of the previous repository's pool and DEBS, signed by KEY of gpg's keyring."""
    repository, debs = pathlib.Path(repository), [pathlib.Path(deb) for deb in debs]
    if previous is not None:
        previous = pathlib.Path(previous)
        if previous.resolve() == repository.resolve():
            raise RepositoryError(f"{previous} is the repository to make, which is made anew: give a copy")
        if not (previous / "dists" / SUITE).is_dir():
            raise RepositoryError(f"{previous} is no repository: it holds no dists/{SUITE}")
    carried = {} if previous is None else {deb.name: deb for deb in _verified_pool(previous, key)}
    for deb in debs:
        # Machines that have a version keep its sums: the same version must not come back with other bytes.
        if deb.name in carried and carried[deb.name].read_bytes() != deb.read_bytes():
            raise RepositoryError(f"{POOL}/{deb.name} is published already, with other bytes")
    if repository.exists():
        shutil.rmtree(repository)
    (repository / POOL).mkdir(parents=True)
    for deb in [*carried.values(), *debs]:
        shutil.copyfile(deb, repository / POOL / deb.name)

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

    gpg.sign(suite / "Release", key, suite / "InRelease", clear=True)
    gpg.sign(suite / "Release", key, suite / "Release.gpg")
    gpg.export(key, repository / KEYRING)
    return f"{repository}: {', '.join(deb.name for deb in pool)}, signed by {key}"
