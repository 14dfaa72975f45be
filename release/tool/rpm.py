# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""az's RPM packages, and their signed repository for dnf and zypper.

A package is the staged files of one Linux build (those of its release
.tar.gz) installed at /usr: the same az, manual page, CMake package,
README, LICENSE and NOTICES, byte for byte, with the folders that are az's
alone (the stage's folders named az). It needs nothing but rpm's own features and runs no scriptlet.
/usr/bin/az is a file of the package, so rpm refuses it beside another
package that holds /usr/bin/az, with its own message, and changes nothing.

rpmbuild makes it, with what it would take from the machine held fixed: the
build time and every file's time are the release's, the build host is a
fixed name, and nothing rewrites the files after install (no strip, no
debug package, no build-id links), so two releases of one commit give the
same bytes.

The repository holds copies of the packages, signed by the release's key,
and those of the previous repository, if one is given (a copy of the
published one: taken only once its repodata/repomd.xml is found signed by
the release's own key, each metadata file has the checksum that the signed
repomd.xml gives, and each package the checksum that the verified primary
metadata gives), the metadata of createrepo_c with a detached,
ASCII-armoured signature of repodata/repomd.xml and the public key beside
it (repomd.xml.key, where zypper looks for it), and az.repo, which names
where it is published, for dnf config-manager --add-repo and zypper
addrepo."""
import email.utils
import gzip
import hashlib
import os
import pathlib
import re
import shutil
import tempfile
import textwrap
import time
from xml.etree import ElementTree

from . import archives
from . import gpg
from . import project
from . import targets
from . import tools


class RpmError(tools.Failure):
    pass


RELEASE = "1"
CHANGELOG = project.ROOT / "release/debian/changelog"
REPOSITORY = "rpm"          # the repository's folder in dist/
REPO_FILE = "az.repo"

# What rpmbuild would otherwise take from the machine, or do to the files after install.
_FIXED = {
    "use_source_date_epoch_as_buildtime": "1",
    "clamp_mtime_to_source_date_epoch": "1",
    "_buildhost": "reproducible",
    "__os_install_post": "%{nil}",
    "debug_package": "%{nil}",
    "_build_id_links": "none",
    "_binary_payload": "w9.gzdio",
    "_rpmfilename": "%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm",
}


def arch(target):
    """rpm's name for the CPU of a Linux build, from the table of targets."""
    name = targets.BY_NAME[target].rpm if target in targets.BY_NAME else ""
    if not name:
        raise RpmError(f"the table of targets ({targets.TABLE.name}) names no rpm CPU for {target}: add it")
    return name


def file_name(version, rpm_arch):
    return f"{project.NAME}-{version}-{RELEASE}.{rpm_arch}.rpm"


def _run(command, **options):
    return tools.run(command, RpmError, text=True, **options)


def changelog():
    """The Debian changelog's entries as rpm's %changelog, the newest first:
    each entry's heading, then its lines of changes, unindented once, with
    rpm's "- " for Debian's "* "."""
    parser = tools.python_module("debian.changelog", "python3-debian", RpmError)
    try:
        blocks = parser.Changelog(CHANGELOG.read_text(encoding="utf-8"), strict=True)
    except parser.ChangelogParseError as error:
        raise RpmError(f"{CHANGELOG}: {error}") from None
    entries = []
    for block in blocks:
        changes = "\n".join(block.changes()).strip("\n").split("\n")
        items = "\n".join(re.sub(r"^\* ", "- ", line[2:]) for line in changes)
        day = time.strftime("%a %b %d %Y", email.utils.parsedate_to_datetime(block.date).utctimetuple())
        entries.append(f"* {day} {block.author} - {block.version}-{RELEASE}\n{items}")
    return "\n\n".join(entries)


def _build_recipe(version, files, folders, stage):
    """What rpmbuild reads: the package's fields, its files and its changelog."""
    kinds = {name: "%license " if name.endswith(("/LICENSE", "/NOTICES")) else
             "%doc " if name.startswith("/usr/share/doc/") else "" for name in files}
    listed = [f"%dir {name}" for name in folders] + [kinds[name] + name for name in files]
    newline = "\n"
    return f"""\
Name: {project.NAME}
Version: {version}
Release: {RELEASE}
Summary: {project.TITLE}
License: {project.LICENSE}
Group: Development/Tools/Other
Packager: {project.AUTHORS} <{project.CONTACT}>
Conflicts: /usr/bin/az

%description
{newline.join("" if line == "." else line for line in project.LONG_DESCRIPTION.split(newline))}

%install
cp -a {stage}/. %{{buildroot}}/

%files
%defattr(-,root,root,-)
{newline.join(listed)}

%changelog
{changelog()}
"""


def package(entries, target, version, epoch, folder):
    """Makes the RPM of the Linux build whose staged files are given (name
    below the stage, mode, bytes or None for a folder), in FOLDER, with the
    summary and description of its .deb; returns its path."""
    rpm_arch = arch(target)
    tools.require(["rpmbuild"], RpmError)
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        stage = work / "stage"
        files, folders = [], []
        for name, mode, data in entries:
            path = "/usr/" + name
            target_path = stage / path.lstrip("/")
            if data is None:
                target_path.mkdir(parents=True, exist_ok=True)
                if path.rsplit("/", 1)[1] == project.NAME:
                    folders.append(path)
            else:
                target_path.parent.mkdir(parents=True, exist_ok=True)
                target_path.write_bytes(data)
                files.append(path)
            target_path.chmod(mode)
        # rpmbuild clamps the times of files, not of folders.
        for path in [stage, *stage.rglob("*")]:
            os.utime(path, (epoch, epoch))
        recipe = work / "az.rpmbuild"
        recipe.write_text(_build_recipe(version, files, folders, stage), encoding="utf-8")
        defines = {**_FIXED, "_topdir": work / "top", "_rpmdir": folder}
        _run(["rpmbuild", "-bb", "--quiet", "--target", rpm_arch,
              *(word for name, value in defines.items() for word in ("--define", f"{name} {value}")), recipe],
             env={**os.environ, "SOURCE_DATE_EPOCH": str(epoch)})
    return pathlib.Path(folder) / file_name(version, rpm_arch)


def entries(path):
    """(name, mode, bytes or None) of every folder and file of an RPM's payload, in name order."""
    return archives.read_tar(tools.run(["rpm2archive", "-n", "-"], RpmError, input=pathlib.Path(path).read_bytes()))


def sign(paths, key):
    """Signs each RPM in place with the key of gpg's keyring (GNUPGHOME) that KEY names."""
    _run(["rpmsign", "--addsign", "--define", f"_gpg_name {key}", "--define", f"__gpg {gpg.GPG}",
          "--define", "_gpg_sign_cmd_extra_args --batch --no-tty", *paths])


def index(folder, key, epoch):
    """The repository's metadata of the RPMs in FOLDER, its signature by KEY
    and KEY's public half beside it."""
    for path in pathlib.Path(folder).glob("*.rpm"):
        os.utime(path, (epoch, epoch))
    _run(["createrepo_c", "--quiet", "--no-database", "--revision", str(epoch), "--set-timestamp-to-revision",
          folder])
    repomd = pathlib.Path(folder, "repodata/repomd.xml")
    gpg.sign(repomd, key, f"{repomd}.asc")
    gpg.export(key, f"{repomd}.key", armor=True)


def repo_file(url):
    """az.repo, for a repository published at URL. zypper looks for a new
    release at each command (autorefresh) and dnf once its metadata is ten
    minutes old, which zypper's least time between two looks also is."""
    return textwrap.dedent(f"""\
        [{project.NAME}]
        name={project.NAME}: {project.SUMMARY}
        baseurl={url}
        enabled=1
        autorefresh=1
        metadata_expire=10m
        gpgcheck=1
        repo_gpgcheck=1
        gpgkey={url}/repodata/repomd.xml.key
        """)


_REPO = "{http://linux.duke.edu/metadata/repo}"
_COMMON = "{http://linux.duke.edu/metadata/common}"
_SIGNED = {"repodata/repomd.xml", "repodata/repomd.xml.asc", "repodata/repomd.xml.key"}


def _checksum(path, element):
    """Whether the file has the checksum of a <checksum type="..."> element."""
    kind = element.get("type")
    return kind in hashlib.algorithms_available and hashlib.new(kind, path.read_bytes()).hexdigest() == element.text


def _decompressed(path):
    """The bytes of a metadata file as createrepo_c compresses it (gzip; zstd from its version 1.0 on)."""
    if path.suffix == ".gz":
        return gzip.decompress(path.read_bytes())
    if path.suffix == ".zst":
        return tools.run(["zstd", "--decompress", "--stdout", path], RpmError)
    raise RpmError(f"{path}: compressed in a way that the release does not read")


def _verified_metadata(previous, key):
    """The previous repository's primary metadata, parsed, once its repomd.xml is found signed by KEY and
    each file of its repodata/ has the checksum that the signed repomd.xml gives."""
    repomd = previous / "repodata/repomd.xml"
    if not repomd.is_file() or not pathlib.Path(f"{repomd}.asc").is_file():
        raise RpmError(f"{previous}: it holds no repodata/repomd.xml with its signature repodata/repomd.xml.asc")
    try:
        listed = ElementTree.fromstring(gpg.verified(f"{repomd}.asc", key, data=repomd)).findall(f"{_REPO}data")
    except gpg.GpgError as error:
        raise RpmError(error) from None
    except ElementTree.ParseError as error:
        raise RpmError(f"{repomd}: no metadata: {error}") from None
    files = {data.find(f"{_REPO}location").get("href"): data for data in listed}
    for path in sorted(path for path in (previous / "repodata").rglob("*") if path.is_file()):
        name = path.relative_to(previous).as_posix()
        if name not in files and name not in _SIGNED:
            raise RpmError(f"{path}: the signed repomd.xml does not cover it")
    for name, data in sorted(files.items()):
        if not (previous / name).is_file():
            raise RpmError(f"{previous / name}: missing, where the signed repomd.xml lists it")
        if not _checksum(previous / name, data.find(f"{_REPO}checksum")):
            raise RpmError(f"{previous / name}: its bytes are other than those that the signed repomd.xml gives")
    primary = [previous / name for name, data in files.items() if data.get("type") == "primary"]
    if len(primary) != 1:
        raise RpmError(f"{repomd}: it lists {len(primary)} primary metadata files, where a repository has one")
    return ElementTree.fromstring(_decompressed(primary[0]))


def _verified_packages(previous, key):
    """The previous repository's RPMs, each as its verified primary metadata names it, with its checksum."""
    named = {package.find(f"{_COMMON}location").get("href"): package.find(f"{_COMMON}checksum")
             for package in _verified_metadata(previous, key).findall(f"{_COMMON}package")}
    for path in sorted(path for path in previous.rglob("*.rpm") if path.is_file()):
        if path.relative_to(previous).as_posix() not in named:
            raise RpmError(f"{path}: the signed metadata names no such package")
    for name, checksum in sorted(named.items()):
        if not (previous / name).is_file():
            raise RpmError(f"{previous / name}: missing, where the signed metadata lists it")
        if not _checksum(previous / name, checksum):
            raise RpmError(f"{previous / name}: its bytes are other than those that the signed metadata gives")
    return [previous / name for name in sorted(named)]


def _contents(path):
    """What a signature leaves as it is: the digests of the RPM's header and of its payload."""
    return _run(["rpm", "-qp", "--queryformat", "%{SHA256HEADER} %{PAYLOADDIGEST}", path])


def repository(dist, key, url, epoch, previous=None):
    """The signed repository of dist/'s RPMs in dist/rpm, for dist/ published
    at URL, dated at EPOCH, the release's time; with
    the packages of the previous repository (a copy of the published one),
    once they are found to be those that its signed metadata names. Those
    are taken as they are, signed when they were first published: the same
    version keeps the same bytes."""
    folder = pathlib.Path(dist, REPOSITORY)
    built = sorted(pathlib.Path(dist).glob("*.rpm"))
    if not built:
        raise RpmError(f"{dist} holds no RPM")
    carried = {}
    if previous is not None:
        previous = pathlib.Path(previous)
        if previous.resolve() == folder.resolve():
            raise RpmError(f"{previous} is the repository to make, which is made anew: give a copy")
        carried = {path.name: path for path in _verified_packages(previous, key)}
    for path in built:
        # Machines that have a version keep its checksum: it must not come back with other contents.
        if path.name in carried and _contents(carried[path.name]) != _contents(path):
            raise RpmError(f"{path.name} is published already, with other contents")
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir()
    for path in carried.values():
        shutil.copyfile(path, folder / path.name)
    added = [shutil.copy2(path, folder) for path in built if path.name not in carried]
    if added:
        sign(added, key)
    index(folder, key, epoch)
    (folder / REPO_FILE).write_text(repo_file(f"{url.rstrip('/')}/{REPOSITORY}"), encoding="utf-8")
    return folder
