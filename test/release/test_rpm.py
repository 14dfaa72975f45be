# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The checks of the release's RPMs and of its signed RPM repository, once
test/release/make_signed_release.sh has made the release: rpmlint finds
nothing in the repository's RPMs with release/rpm/rpmlint.toml; rpm -K,
with the release's key alone, verifies each of them and refuses an unsigned
RPM and one signed by another key; each RPM holds its CPU's .tar.gz
installed at /usr, byte for byte, for rpm's name of that CPU, needing
nothing but rpm and running no scriptlet; made again elsewhere and later,
it is the same bytes. dnf and zypper, each into an empty root of its own
with the release's key imported, add the repository from its az.repo,
install az, which answers from /usr/bin/az, upgrade it without a refresh
to a 1.0.1 that the release tool published onto the release's repository,
which keeps the release's packages as they were, go back to 1.0.0 and
remove it, leaving nothing of it; dnf lists both releases;
they refuse an unsigned package, a changed byte of a package, an edited
repomd.xml and metadata signed by another key, and refuse az beside
another package that holds /usr/bin/az, which they leave as it was. The
publishing takes a previous repository only as the release's key signed
it: it refuses, in one line and writing nothing, metadata changed, a
package and its entry added and metadata added after signing, a package
that no metadata names, a signature by another key or none, and a version
again with other contents."""
import configparser
import gzip
import os
import re
import shutil
import subprocess
import sys
from unittest import mock

import pytest

from helpers import RELEASED_LINUX, ROOT, answers_every_query, is_program_of, needs_row, package_target, run
from release.tool import archives
from release.tool import project
from release.tool import rpm

# Its checks install this machine's RPM, and make the others again at its time.
pytestmark = needs_row("linux-x86_64")
# Each RPM's CPU, as rpm names it, and its Linux target.
ARCHES = {target.rpm: target for target in RELEASED_LINUX}
NEXT_VERSION = "1.0.1"


def query(package, tag):
    return run("rpm", "-qp", "--queryformat", f"%{{{tag}}}", package, text=True).stdout


def files_of(tree):
    """(path, mode, bytes) of every file under the folder."""
    return sorted((str(path.relative_to(tree)), path.stat().st_mode, path.read_bytes())
                  for path in tree.rglob("*") if path.is_file())


@pytest.fixture(scope="session")
def repository(dist):
    folder = dist / rpm.REPOSITORY
    if not (folder / "repodata/repomd.xml.asc").is_file():
        pytest.fail(f"{folder} holds no signed repository: run test/release/make_signed_release.sh first")
    return folder


@pytest.fixture(scope="session")
def release_key(dist):
    return dist / "release-key.asc"


@pytest.fixture(scope="session")
def rpm_home(tmp_path_factory, release_key):
    """A home whose rpm database (Debian's rpm keeps it in ~/.rpmdb) holds the release's key alone."""
    home = tmp_path_factory.mktemp("rpm-home")
    run("rpmkeys", "--import", release_key, env={**os.environ, "HOME": str(home)}, text=True).stdout
    return home


@pytest.fixture(scope="session")
def other_keyring(tmp_path_factory):
    """A keyring with a key that is not the release's, and its fingerprint."""
    home = tmp_path_factory.mktemp("other-key") / "gnupg"
    home.mkdir(mode=0o700)
    run("gpg", "--homedir", home, "--batch", "--quiet", "--passphrase", "", "--quick-generate-key",
        "someone else <else@example.com>", "rsa2048", "sign", "never")
    records = run("gpg", "--homedir", home, "--batch", "--with-colons", "--list-secret-keys", text=True).stdout
    yield home, next(line.split(":")[9] for line in records.splitlines() if line.startswith("fpr:"))
    run("gpgconf", "--homedir", home, "--kill", "gpg-agent", check=False)


def signing_with(keyring):
    """rpmsign and gpg, as the release tool runs them, with the keyring given."""
    return mock.patch.dict(os.environ, {"GNUPGHOME": str(keyring)})


# The RPMs.

@pytest.fixture(scope="session", params=list(ARCHES))
def arch(request):
    return request.param


@pytest.fixture(scope="session")
def package(repository, version, arch):
    """The repository's RPM of the CPU, as dnf and zypper take it."""
    return repository / rpm.file_name(version, arch)


@pytest.fixture(scope="session")
def archive(dist, version, arch):
    return dist / f"az-{version}-Linux-{ARCHES[arch].processor}.tar.gz"


def test_rpmlint_passes_the_repository_rpms(repository, rpm_home):
    result = run("rpmlint", "--strict", "-c", ROOT / "release/rpm/rpmlint.toml", *sorted(repository.glob("*.rpm")),
                 check=False, text=True, env={**os.environ, "HOME": str(rpm_home)})
    assert result.returncode == 0, result.stdout + result.stderr


def verifies(package, rpm_home):
    """rpm -K, which refuses a package without a signature of a key that it holds."""
    return run("rpm", "-K", "--define", "_pkgverify_level signature", package, check=False, text=True,
               env={**os.environ, "HOME": str(rpm_home)})


def test_rpm_verifies_with_the_release_key(package, rpm_home):
    result = verifies(package, rpm_home)
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize("signature", ("none", "another-key"))
def test_rpm_without_the_release_signature_is_refused(signature, dist, version, rpm_home, other_keyring, tmp_path):
    package = shutil.copy(dist / rpm.file_name(version, "x86_64"), tmp_path)
    if signature == "another-key":
        with signing_with(other_keyring[0]):
            rpm.sign([package], other_keyring[1])
    assert verifies(package, rpm_home).returncode != 0, f"rpm -K passes an RPM signed by {signature}"


@pytest.mark.parametrize("where", ("dist", "repository"))
def test_rpm_holds_the_archive_at_usr(where, dist, version, arch, archive, tmp_path):
    package = (dist if where == "dist" else dist / rpm.REPOSITORY) / rpm.file_name(version, arch)
    (tmp_path / "rpm").mkdir()
    (tmp_path / "tar").mkdir()
    with open(package, "rb") as stream:
        cpio = subprocess.run(["rpm2cpio"], stdin=stream, capture_output=True, check=True).stdout
    subprocess.run(["cpio", "-idm", "--quiet", "-D", tmp_path / "rpm"], input=cpio, check=True)
    run("tar", "-C", tmp_path / "tar", "-xzf", archive, text=True).stdout
    assert files_of(tmp_path / "rpm") == [("usr/" + name, mode, data) for name, mode, data in
                                          files_of(tmp_path / "tar" / archive.name.removesuffix(".tar.gz"))]


def test_rpm_is_for_the_cpu_of_its_az_and_needs_nothing(package, tmp_path):
    with open(package, "rb") as stream:
        cpio = subprocess.run(["rpm2cpio"], stdin=stream, capture_output=True, check=True).stdout
    subprocess.run(["cpio", "-idm", "--quiet", "-D", tmp_path, "./usr/bin/az"], input=cpio, check=True)
    target = package_target(package)
    assert query(package, "ARCH") == target.rpm
    is_program_of(tmp_path / "usr/bin/az", target.name)
    requires = run("rpm", "-qp", "--requires", package, text=True).stdout.splitlines()
    assert [need for need in requires if not need.startswith("rpmlib(")] == []
    assert run("rpm", "-qp", "--scripts", package, text=True).stdout == ""


def test_rpm_made_again_elsewhere_and_later_is_the_same(dist, version, tmp_path):
    """rpmbuild, under faketime a year on and in another folder, makes the release's RPM again, byte for byte,
    from the files of its archive."""
    made = dist / rpm.file_name(version, "x86_64")
    again = tmp_path / "elsewhere"
    again.mkdir()
    script = ("import sys; from release.tool import archives, rpm; "
              "rpm.package(archives.below_top(archives.read_tar_gz(sys.argv[1])), sys.argv[2], sys.argv[3], "
              "int(sys.argv[4]), sys.argv[5])")
    run("faketime", "-f", "+365d", "/usr/bin/python3", "-c", script, dist / f"az-{version}-Linux-x86_64.tar.gz",
        "linux-x86_64", version, query(made, "BUILDTIME"), again, cwd=ROOT, env={**os.environ, "PYTHONPATH": str(ROOT)})
    assert (again / made.name).read_bytes() == made.read_bytes()


# dnf and zypper, each in an empty root of its own.

class Manager:
    """dnf or zypper, installing packages of one CPU into an empty root whose rpm database holds the
    release's key, from the repositories added to it."""
    WORDS = {"dnf": {"upgrade": ["upgrade", "az"], "downgrade": ["downgrade", "az"],
                     "install the first": ["install", "az-1.0.0"]},
             "zypper": {"upgrade": ["update", "az"], "downgrade": ["install", "--oldpackage", "az-1.0.0"],
                        "install the first": ["install", "--oldpackage", "az-1.0.0"]}}
    # Past the age that az.repo lets dnf's metadata reach (metadata_expire) and past the least time that zypper
    # leaves between two looks at a repository (repo.refresh.delay, ten minutes). The clock alone moves on:
    # libfaketime would move the times that statx() gives of files by as much, and dnf would find its cached
    # metadata as young as it was.
    LATER = ["env", "NO_FAKE_STAT=1", "faketime", "-f", "+11m"]

    def __init__(self, name, root, arch, release_key):
        self.name, self.root, self.arch, self.release_key = name, root, arch, release_key
        self.options = []
        (root / "etc/yum.repos.d").mkdir(parents=True)
        run("rpm", "--root", root, "--import", release_key, text=True).stdout
        # zypper takes the CPU from its configuration, and reads it from this file alone.
        self.zypp_conf = root.parent / "zypp.conf"
        self.zypp_conf.write_text(f"[main]\narch = {arch}\n")

    def add_repo_file(self, path):
        """Adds the repository of a .repo file as users do: dnf config-manager --add-repo saves the file among
        dnf's repositories, and zypper addrepo reads it from its URL."""
        if self.name == "dnf":
            shutil.copy(path, self.root / "etc/yum.repos.d")
        else:
            run(*self.command("addrepo", f"file://{path}"), env=self.env, text=True).stdout

    def add(self, alias, folder):
        """Adds the repository in FOLDER, checked with the release's key alone."""
        # dnf reads a file: URL with a space as %20; zypper's command line takes the path as written, and %20 as
        # three characters.
        if self.name == "dnf":
            self.options += [f"--repofrompath={alias},{folder.as_uri()}", f"--setopt={alias}.gpgcheck=1",
                             f"--setopt={alias}.repo_gpgcheck=1",
                             f"--setopt={alias}.gpgkey={self.release_key.as_uri()}"]
        else:
            run(*self.command("addrepo", "--gpgcheck-strict", f"file://{folder}", alias), env=self.env,
                text=True).stdout

    @property
    def env(self):
        # zypper locks the machine's system management, /run/zypp.pid whatever its root, unless told where:
        # another run's zypper would stop this one.
        return {**os.environ, "ZYPP_CONF": str(self.zypp_conf), "ZYPP_LOCKFILE_ROOT": str(self.root.parent)}

    def command(self, *words):
        if self.name == "dnf":
            return ["dnf", "--assumeyes", "--installroot", self.root, "--releasever", "1", "--forcearch", self.arch,
                    f"--setopt=reposdir={self.root}/etc/yum.repos.d", *self.options, *words]
        return ["zypper", "--non-interactive", "--root", self.root, *words]

    def __call__(self, *words, later=False):
        return run(*(self.LATER if later else []), *self.command(*words), check=False, text=True, env=self.env)

    def succeeds(self, *words, later=False):
        result = self(*words, later=later)
        assert result.returncode == 0, f"{self.name} {' '.join(words)}:\n{result.stdout}{result.stderr}"

    def installed(self):
        """The az installed, as name-version-release.arch, or None."""
        result = run("rpm", "--root", self.root, "-q", "az", check=False, text=True)
        return result.stdout.strip() if result.returncode == 0 else None

    def close(self):
        # dnf checks signatures of metadata with a keyring of each repository's, whose agent outlives it.
        for keyring in (self.root / "var/cache/dnf").glob("*/pubring"):
            run("gpgconf", "--homedir", keyring, "--kill", "gpg-agent", check=False)


@pytest.fixture(params=("dnf", "zypper"))
def manager_name(request):
    return request.param


def make_manager(name, tmp_path, arch, release_key):
    folder = tmp_path / name
    folder.mkdir()
    return Manager(name, folder / "root", arch, release_key)


@pytest.fixture
def manager(manager_name, tmp_path, arch, release_key):
    made = make_manager(manager_name, tmp_path, arch, release_key)
    yield made
    made.close()


@pytest.fixture
def x86_64_manager(manager_name, tmp_path, release_key):
    made = make_manager(manager_name, tmp_path, "x86_64", release_key)
    yield made
    made.close()


def built(dist, version, folder, new_version, arches=ARCHES, changed=lambda name, data: data):
    """The release's RPMs of the CPUs given made again in FOLDER by the release tool with another version (and
    files changed by CHANGED, if given)."""
    folder.mkdir()
    made = dist / rpm.file_name(version, "x86_64")
    epoch = int(query(made, "BUILDTIME"))
    for target in (ARCHES[arch] for arch in arches):
        entries = archives.below_top(archives.read_tar_gz(dist / f"az-{version}-Linux-{target.processor}.tar.gz"))
        rpm.package([(name, mode, changed(name, data)) for name, mode, data in entries], target.name, new_version,
                    epoch, folder)
    return folder


def published_at(repository):
    """The URL of the repository, as its az.repo names it."""
    repo_file = configparser.ConfigParser(interpolation=None)
    repo_file.read(repository / rpm.REPO_FILE)
    return repo_file[project.NAME]["baseurl"]


def publish(rpms, folder, previous, signing_keyring, fingerprint):
    """The release tool's command that publishes the RPMs given from FOLDER (a dist/ of them), for the URL that
    the release was published at, onto the PREVIOUS repository (which it reads, as it does a copy)."""
    for path in rpms:
        shutil.copy(path, folder)
    url = published_at(previous).removesuffix(f"/{rpm.REPOSITORY}")
    return subprocess.run([sys.executable, "-m", "release.tool", "rpm-repository", folder, fingerprint, url,
                           "--epoch", query(rpms[0], "BUILDTIME"), "--previous", previous], cwd=ROOT,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          env={**os.environ, "GNUPGHOME": str(signing_keyring)})


@pytest.fixture(scope="session")
def next_rpms(dist, version, tmp_path_factory):
    return sorted(built(dist, version, tmp_path_factory.mktemp("next") / "rpms", NEXT_VERSION).glob("*.rpm"))


@pytest.fixture(scope="session")
def next_repository(next_rpms, repository, signing_keyring, fingerprint, tmp_path_factory):
    """The next release, 1.0.1 of the release's files, published by the release tool onto the release's
    repository."""
    folder = tmp_path_factory.mktemp("next-release")
    result = publish(next_rpms, folder, repository, signing_keyring, fingerprint)
    assert (result.returncode, result.stderr) == (0, ""), result.stderr
    return folder / rpm.REPOSITORY


def test_the_next_release_keeps_the_release_packages_as_they_were(repository, next_repository, next_rpms):
    assert sorted(path.name for path in next_repository.glob("*.rpm")) == \
        sorted([*(path.name for path in repository.glob("*.rpm")), *(path.name for path in next_rpms)])
    assert [path.name for path in repository.glob("*.rpm")
            if (next_repository / path.name).read_bytes() != path.read_bytes()] == []


def serve(repository, site):
    """SITE serving REPOSITORY, with its az.repo naming the site."""
    if site.exists():
        shutil.rmtree(site)
    shutil.copytree(repository, site)
    repo_file = site / rpm.REPO_FILE
    repo_file.write_text(repo_file.read_text().replace(published_at(repository), site.as_uri()))


def test_manager_installs_upgrades_downgrades_and_removes_az(manager, arch, version, repository, next_repository,
                                                             tmp_path):
    site = tmp_path / "site"
    serve(repository, site)
    manager.add_repo_file(site / rpm.REPO_FILE)
    manager.succeeds("install", "az")
    assert manager.installed() == f"az-{version}-{rpm.RELEASE}.{arch}"
    answers_every_query(manager.root / "usr/bin/az", ARCHES[arch])
    # The next release is published; the manager sees it without being told to look, once its metadata is
    # as old as az.repo lets it be.
    serve(next_repository, site)
    manager.succeeds(*Manager.WORDS[manager.name]["upgrade"], later=True)
    assert manager.installed() == f"az-{NEXT_VERSION}-{rpm.RELEASE}.{arch}"
    answers_every_query(manager.root / "usr/bin/az", ARCHES[arch])
    manager.succeeds(*Manager.WORDS[manager.name]["downgrade"])
    assert manager.installed() == f"az-{version}-{rpm.RELEASE}.{arch}"
    manager.succeeds(*Manager.WORDS[manager.name]["upgrade"])
    manager.succeeds(*Manager.WORDS[manager.name]["install the first"])
    assert manager.installed() == f"az-{version}-{rpm.RELEASE}.{arch}"
    files = run("rpm", "--root", manager.root, "-ql", "az", text=True).stdout.splitlines()
    result = manager("remove", "az")
    # zypper exits with 8 once the last package of the root is gone: libsolv cannot read a database that holds
    # only a key. The removal itself is whole.
    assert result.returncode in ((0, 8) if manager.name == "zypper" else (0,)), result.stdout + result.stderr
    assert manager.installed() is None
    assert [path for path in files if os.path.lexists(manager.root / path.lstrip("/"))] == []
    assert [path for path in (manager.root / "usr").rglob("*")
            if any(part == "az" or part.startswith("az.") for part in path.relative_to(manager.root).parts)] == []


def test_dnf_lists_every_release(next_repository, version, release_key, tmp_path):
    dnf = make_manager("dnf", tmp_path, "x86_64", release_key)
    site = tmp_path / "site"
    serve(next_repository, site)
    dnf.add_repo_file(site / rpm.REPO_FILE)
    result = dnf("list", "--showduplicates", "az")
    dnf.close()
    assert result.returncode == 0, result.stdout + result.stderr
    assert sorted(line.split()[:2] for line in result.stdout.splitlines() if line.startswith("az.")) == \
        sorted([f"az.{arch}", f"{each}-{rpm.RELEASE}"] for arch in ARCHES for each in (version, NEXT_VERSION))


def resign(folder, signing_keyring, fingerprint):
    """The repository's metadata made again and signed by the release's key, so that what is wrong is in
    the package alone."""
    shutil.rmtree(folder / "repodata")
    with signing_with(signing_keyring):
        rpm.index(folder, fingerprint, 0)


def unsigned_package(folder, dist, version, signing_keyring, fingerprint, other_keyring):
    shutil.copy(dist / rpm.file_name(version, "x86_64"), folder)
    resign(folder, signing_keyring, fingerprint)


def changed_byte(folder, dist, version, signing_keyring, fingerprint, other_keyring):
    package = folder / rpm.file_name(version, "x86_64")
    data = bytearray(package.read_bytes())
    data[-1] ^= 0x01
    package.write_bytes(data)
    resign(folder, signing_keyring, fingerprint)


def edited_repomd(folder, dist, version, signing_keyring, fingerprint, other_keyring):
    repomd = folder / "repodata/repomd.xml"
    repomd.write_text(repomd.read_text().replace("<revision>", "<revision>1"))


def metadata_of_another_key(folder, dist, version, signing_keyring, fingerprint, other_keyring):
    shutil.rmtree(folder / "repodata")
    with signing_with(other_keyring[0]):
        rpm.index(folder, other_keyring[1], 0)


FAULTS = {"none": None, "unsigned-package": unsigned_package, "changed-byte": changed_byte,
          "edited-repomd": edited_repomd, "metadata-of-another-key": metadata_of_another_key}


@pytest.mark.parametrize("fault", FAULTS)
def test_manager_refuses_a_repository_that_the_release_key_does_not_vouch_for(
        fault, x86_64_manager, repository, dist, version, signing_keyring, fingerprint, other_keyring, tmp_path):
    """A copy of the repository with one fault (none: the copy as it is, which installs)."""
    folder = tmp_path / "repository"
    shutil.copytree(repository, folder)
    if FAULTS[fault]:
        FAULTS[fault](folder, dist, version, signing_keyring, fingerprint, other_keyring)
    x86_64_manager.add("az", folder)
    result = x86_64_manager("install", "az")
    if fault == "none":
        assert (result.returncode, x86_64_manager.installed()) == (0, f"az-{version}-{rpm.RELEASE}.x86_64"), \
            result.stdout + result.stderr
    else:
        assert result.returncode != 0, f"{x86_64_manager.name} installs az from a repository with {fault}"
        assert x86_64_manager.installed() is None
        assert not os.path.lexists(x86_64_manager.root / "usr/bin/az")


@pytest.fixture(scope="session")
def other_az(tmp_path_factory):
    """other-az holds /usr/bin/az, as the cloud command-line tool's package may."""
    work = tmp_path_factory.mktemp("other-az")
    recipe = work / "other-az.rpmbuild"
    recipe.write_text("Name: other-az\nVersion: 1.0\nRelease: 1\nSummary: another /usr/bin/az\nLicense: MIT\n"
                    "BuildArch: noarch\nAutoReqProv: no\n%description\nAnother package that holds /usr/bin/az.\n"
                    "%install\nmkdir -p %{buildroot}/usr/bin\nprintf '#!/bin/sh\\necho other-az\\n' "
                    ">%{buildroot}/usr/bin/az\nchmod 0755 %{buildroot}/usr/bin/az\n"
                    "%files\n/usr/bin/az\n")
    run("rpmbuild", "-bb", "--quiet", "--define", f"_topdir {work}", "--define", f"_rpmdir {work}",
        "--define", "_rpmfilename %{NAME}.rpm", recipe)
    return work / "other-az.rpm"


def test_manager_refuses_az_beside_a_package_that_holds_usr_bin_az(x86_64_manager, repository, other_az):
    run("rpm", "--root", x86_64_manager.root, "--install", other_az, text=True).stdout
    program = x86_64_manager.root / "usr/bin/az"
    before = program.read_bytes()
    x86_64_manager.add("az", repository)
    result = x86_64_manager("install", "az")
    assert result.returncode != 0, f"{x86_64_manager.name} installs az beside other-az"
    # The file in conflict and the package that holds it, as dnf and each zypper (quoting the file, or not)
    # name them.
    assert re.search(r"conflicts with '?/usr/bin/az'? provided by (the installed )?other-az-1\.0-1\.noarch",
                     result.stdout + result.stderr), result.stdout + result.stderr
    assert (x86_64_manager.installed(), program.read_bytes()) == (None, before)


# Publishing onto a copy of the previous repository, which is taken only as the release's key signed it.

@pytest.fixture(scope="session")
def other_rpms(dist, version, tmp_path_factory):
    """An RPM of an earlier version than the release's, and one of the release's version with another README."""
    folder = tmp_path_factory.mktemp("other-rpms")
    earlier = built(dist, version, folder / "earlier", "0.9.9", arches=["x86_64"])
    changed = built(dist, version, folder / "changed", version, arches=["x86_64"],
                    changed=lambda name, data: data + b"Changed.\n" if name.endswith("README.md") else data)
    return earlier / rpm.file_name("0.9.9", "x86_64"), changed / rpm.file_name(version, "x86_64")


def primary(previous):
    return next((previous / "repodata").glob("*-primary.xml.*"))


def metadata_changed_after_signing(previous, other_rpms, other_keyring):
    path = primary(previous)
    # createrepo_c compresses the metadata with gzip (Debian 12's) or zstd (Debian 13's): it is changed as it
    # reads, and compressed again the same way.
    if path.suffix == ".zst":
        text = path.with_suffix("")
        text.write_bytes(run("zstd", "--quiet", "--decompress", "--stdout", path).stdout
                         .replace(b"<summary>", b"<summary>New: "))
        run("zstd", "--quiet", "--force", "--rm", text, "-o", path)
    else:
        path.write_bytes(gzip.compress(gzip.decompress(path.read_bytes()).replace(b"<summary>", b"<summary>New: ")))
    return rf"{path}: its bytes are other than those that the signed repomd.xml gives"


def a_package_and_its_entry_added_after_signing(previous, other_rpms, other_keyring):
    shutil.copy(other_rpms[0], previous)
    signature = (previous / "repodata/repomd.xml.asc").read_bytes()
    run("createrepo_c", "--quiet", "--no-database", "--update", previous)
    (previous / "repodata/repomd.xml.asc").write_bytes(signature)
    return rf"{previous}/repodata/repomd.xml.asc: its signature by [0-9A-F]{{40}} is of other bytes: " \
        "what it signs was changed after signing"


def a_package_that_no_metadata_names(previous, other_rpms, other_keyring):
    return rf"{shutil.copy(other_rpms[0], previous)}: the signed metadata names no such package"


def metadata_that_repomd_does_not_cover(previous, other_rpms, other_keyring):
    extra = previous / "repodata/updateinfo.xml.gz"
    extra.write_bytes(gzip.compress(b"<updates/>"))
    return rf"{extra}: the signed repomd.xml does not cover it"


def signed_by_another_key_only(previous, other_rpms, other_keyring):
    repomd = previous / "repodata/repomd.xml"
    run("gpg", "--homedir", other_keyring[0], "--batch", "--yes", "--quiet", "--armor", "--detach-sign",
        "--output", f"{repomd}.asc", repomd)
    return rf"{repomd}.asc: it is signed by another key, {other_keyring[1]}, not by [0-9A-F]{{40}}"


def signature_removed(previous, other_rpms, other_keyring):
    (previous / "repodata/repomd.xml.asc").unlink()
    return rf"{previous}: it holds no repodata/repomd.xml with its signature repodata/repomd.xml.asc"


def a_published_version_with_other_contents(previous, other_rpms, other_keyring):
    return rf"{other_rpms[1].name} is published already, with other contents"


def nothing_planted(previous, other_rpms, other_keyring):
    """The copy as it was published: taken."""


@pytest.mark.parametrize("plant", (
    metadata_changed_after_signing, a_package_and_its_entry_added_after_signing, a_package_that_no_metadata_names,
    metadata_that_repomd_does_not_cover, signed_by_another_key_only, signature_removed,
    a_published_version_with_other_contents, nothing_planted), ids=lambda plant: plant.__name__)
def test_publishing_takes_a_previous_repository_only_as_the_release_key_signed_it(
        plant, repository, next_rpms, other_rpms, signing_keyring, fingerprint, other_keyring, tmp_path):
    previous = tmp_path / "copy"
    shutil.copytree(repository, previous)
    refusal = plant(previous, other_rpms, other_keyring)
    rpms = [*next_rpms, other_rpms[1]] if plant == a_published_version_with_other_contents else next_rpms
    (tmp_path / "dist").mkdir()
    result = publish(rpms, tmp_path / "dist", previous, signing_keyring, fingerprint)
    made = tmp_path / "dist" / rpm.REPOSITORY
    if refusal is None:
        assert (result.returncode, result.stderr) == (0, ""), result.stderr
        assert sorted(path.name for path in made.glob("*.rpm")) == \
            sorted([*(path.name for path in repository.glob("*.rpm")), *(path.name for path in next_rpms)])
    else:
        assert (result.returncode, result.stdout) == (1, "") and \
            re.fullmatch(f"az: the RPM repository cannot be made: {refusal}\n", result.stderr), result.stderr
        assert not made.exists(), "the refused publishing wrote the repository"
