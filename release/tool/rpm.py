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
the metadata of createrepo_c with a detached, ASCII-armoured signature of
repodata/repomd.xml and the public key beside it (repomd.xml.key, where
zypper looks for it), and az.repo, which names where it is published, for
dnf config-manager --add-repo and zypper addrepo."""
import os
import pathlib
import re
import shutil
import tempfile
import textwrap
import time

from . import archives
from . import project
from . import targets
from . import tools


class RpmError(tools.Failure):
    pass


RELEASE = "1"
CHANGELOG = project.ROOT / "release/debian/changelog"
REPOSITORY = "rpm"          # the repository's folder in dist/
REPO_FILE = "az.repo"
GPG = shutil.which("gpg") or "gpg"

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
    """The Debian changelog's entries as rpm's %changelog, the newest first."""
    text = _run(["dpkg-parsechangelog", "-l", CHANGELOG, "--all", "--format", "rfc822"])
    entries = []
    for paragraph in text.strip("\n").split("\n\n"):
        fields, changes = {}, []
        for line in paragraph.split("\n"):
            if line.startswith(" "):
                changes.append(line[1:])
            else:
                name, _, value = line.partition(": ")
                fields[name] = value
        # The first two lines of Changes are the entry's own heading and a blank line.
        items = "\n".join(re.sub(r"^\* ", "- ", line[2:]) for line in changes[2:])
        day = time.strftime("%a %b %d %Y", time.gmtime(int(fields["Timestamp"])))
        entries.append(f"* {day} {fields['Maintainer']} - {fields['Version']}-{RELEASE}\n{items}")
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
    _run(["rpmsign", "--addsign", "--define", f"_gpg_name {key}", "--define", f"__gpg {GPG}",
          "--define", "_gpg_sign_cmd_extra_args --batch --no-tty", *paths])


def index(folder, key, epoch):
    """The repository's metadata of the RPMs in FOLDER, its signature by KEY
    and KEY's public half beside it."""
    for path in pathlib.Path(folder).glob("*.rpm"):
        os.utime(path, (epoch, epoch))
    _run(["createrepo_c", "--quiet", "--no-database", "--revision", str(epoch), "--set-timestamp-to-revision",
          folder])
    repomd = pathlib.Path(folder, "repodata/repomd.xml")
    _run([GPG, "--batch", "--yes", "--quiet", "--no-auto-check-trustdb", "--local-user", key, "--armor",
          "--detach-sign", "--output", f"{repomd}.asc", repomd])
    _run([GPG, "--batch", "--yes", "--quiet", "--armor", "--export", "--output", f"{repomd}.key", key])


def repo_file(url):
    """az.repo, for a repository published at URL."""
    return textwrap.dedent(f"""\
        [{project.NAME}]
        name={project.NAME}, the stand-in for the cloud command-line tool
        baseurl={url}
        enabled=1
        gpgcheck=1
        repo_gpgcheck=1
        gpgkey={url}/repodata/repomd.xml.key
        """)


def repository(dist, key, url):
    """The signed repository of dist/'s RPMs in dist/rpm, for dist/ published
    at URL, with the time of the release, at which the RPMs were built."""
    folder = pathlib.Path(dist, REPOSITORY)
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir()
    packages = [shutil.copy2(path, folder) for path in sorted(pathlib.Path(dist).glob("*.rpm"))]
    if not packages:
        raise RpmError(f"{dist} holds no RPM")
    sign(packages, key)
    index(folder, key, int(_run(["rpm", "-qp", "--queryformat", "%{BUILDTIME}", packages[0]])))
    (folder / REPO_FILE).write_text(repo_file(f"{url.rstrip('/')}/{REPOSITORY}"), encoding="utf-8")
    return folder
