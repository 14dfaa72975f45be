# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""What Debian's package database says of a file on this machine: the
package that holds it, that package's version, source and architecture,
and where its copyright file is."""
import dataclasses
import pathlib
import platform

from . import tools


class DebianError(tools.Failure):
    pass


@dataclasses.dataclass(frozen=True)
class Package:
    name: str
    version: str
    architecture: str
    source: str
    source_version: str
    copyright_path: pathlib.Path = None   # where the copyright file is, if not in /usr/share/doc

    @property
    def purl(self):
        """Its package URL, with the distribution that scanners match advisories against."""
        return f"pkg:deb/debian/{self.name}@{self.version}?arch={self.architecture}&distro=debian-{distribution()[1]}"

    @property
    def copyright_file(self):
        return self.copyright_path or pathlib.Path("/usr/share/doc") / self.name / "copyright"


def distribution():
    """(ID, VERSION_ID) of the Debian system whose package database is read, from its os-release file."""
    try:
        fields = platform.freedesktop_os_release()
    except OSError as error:
        raise DebianError(f"this system has no os-release file, which names the Debian release: {error}") from None
    if fields.get("ID") != "debian" or not fields.get("VERSION_ID"):
        raise DebianError("the os-release file names no Debian release, whose packages the notices name")
    return fields["ID"], fields["VERSION_ID"]


def _dpkg_query(*arguments):
    # The notices name the Debian package of each linked object, which dpkg-query tells.
    return tools.run(["dpkg-query", *arguments], DebianError, text=True)


def packages_of(paths):
    """The installed package that holds each file, with its version. The
    files are asked of the database in one query, which reads every
    package's file list once."""
    paths = sorted(set(map(str, paths)))
    if not paths:
        return {}
    owners = {}
    for line in _dpkg_query("-S", *paths).splitlines():
        names, _, path = line.partition(": ")
        # A diverted file has a line of its diversion besides its owner's.
        if path in paths and path not in owners and not names.startswith("diversion by "):
            owners[path] = names.split(", ", 1)[0]
    missing = [path for path in paths if path not in owners]
    if missing:
        raise DebianError(f"dpkg-query -S: no package holds {', '.join(missing)}")
    packages = {}
    for name in set(owners.values()):
        fields = _dpkg_query("-W", "-f=${Package}\t${Version}\t${Architecture}\t${source:Package}\t${source:Version}",
                             name)
        packages[name] = Package(*fields.split("\t"))
    return {path: packages[owner] for path, owner in owners.items()}
