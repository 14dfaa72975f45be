# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The Windows installer of az: an MSI built by msitools' wixl from
release/windows/az.wxs and the staged files of the Windows build (those of
the release's Windows zip), which
installs az.exe in [ProgramFiles64Folder]az\\bin, puts that folder on the
machine's PATH, replaces an earlier version and refuses a later one.

Debian 12's wixl cannot express an environment variable, so msibuild adds
the Environment table (where wixl has not made it, empty), its row and the
two standard actions that write and remove it; wixl also draws a random package code and stamps the clock into
the summary, so msibuild sets the package code, derived from the version and
the files, and both run at the release's time. Two builds of one version
from the same files give the same bytes."""
import hashlib
import os
import pathlib
import tempfile
import time
import uuid

from . import archives
from . import project
from . import tools

TARGET = "windows-x86_64"
SOURCE = project.ROOT / "release/windows/az.wxs"
# The GUIDs of each version are named in this namespace.
NAMESPACE = uuid.UUID("10322beb-7b60-4aac-be3a-0b08649ca7e8")
# As wixl writes it for an x64 package in US English, which msibuild -s must name again.
TEMPLATE = "x64;1033"
# Where a package holds az.exe, as msiextract lays it out: the folders below [ProgramFiles64Folder].
PROGRAM = "az/bin/az.exe"

# The machine's PATH gains BINDIR with the Program component ("=-*": set at
# install, taken away at removal, the machine's variable). It goes first, so
# that this az is found before any other (the cloud command-line tool's); the
# folder holds az.exe alone and hides no other program.
ENVIRONMENT_TABLE = ("CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL "
                     "LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY "
                     "`Environment`)")
ENVIRONMENT = [
    "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
    "VALUES ('PATH', '=-*PATH', '[BINDIR];[~]', 'Program')",
    # The standard actions at their standard places.
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)",
]


class MsiError(tools.Failure):
    pass


def file_name(version):
    return f"{project.NAME}-{version}-{TARGET}.msi"


def _guid(kind, text):
    return str(uuid.uuid5(NAMESPACE, f"{kind} {text}")).upper()


def product_code(version):
    """A version's own ProductCode: a major upgrade replaces a product of another ProductCode."""
    return _guid("ProductCode", version)


def package_code(version, files):
    """Windows Installer tells packages apart by this code, so packages of other bytes get another one."""
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + hashlib.sha256(files[name]).digest())
    return _guid("PackageCode", f"{version} {digest.hexdigest()}")


def files_of_zip(path):
    """The files of the Windows zip, by their names below its one top folder."""
    files = {}
    for name, mode, data in archives.read_zip(path):
        top, _, rest = name.partition("/")
        if not rest or top != pathlib.PurePath(path).name.removesuffix(".zip"):
            raise MsiError(f"{path} holds {name}, outside its folder {top}")
        files[rest] = data
    return files


def _run(command, clock=(), cwd=None):
    """Runs a tool, under the clock given (faketime's words), in UTC."""
    tools.run(command, MsiError, text=True, under=clock, env={**os.environ, "TZ": "UTC"}, cwd=cwd)


def msi(version, files, epoch):
    """The MSI's bytes, of the files (name below the zip's folder -> bytes) that the WiX source names."""
    tools.require(["wixl", "msibuild", "msiinfo", "faketime"], MsiError)
    # Both tools read the clock for the summary's times; each runs frozen at the release's, in UTC.
    clock = ["faketime", "-f", time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(epoch))]
    with tempfile.TemporaryDirectory() as work:
        root = pathlib.Path(work, "files")
        for name, data in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            os.utime(path, (epoch, epoch))
        package = pathlib.Path(work, "az.msi")
        # wixl takes each file's Source below its working folder, and no absolute one.
        facts = {"Name": project.NAME, "Manufacturer": project.AUTHORS, "Summary": project.TITLE, "Version": version,
                 "ProductCode": product_code(version), "Files": root.name}
        _run(["wixl", "--arch", "x64", *(word for fact in facts.items() for word in ("-D", "=".join(fact))),
              "-o", str(package), str(SOURCE)], clock, cwd=work)
        made = tools.run(["msiinfo", "tables", str(package)], MsiError, text=True).split()
        queries = ([] if "Environment" in made else [ENVIRONMENT_TABLE]) + ENVIRONMENT
        _run(["msibuild", str(package), *(word for query in queries for word in ("-q", query)),
              "-s", f"{project.NAME} {version}", project.AUTHORS, TEMPLATE, "{" + package_code(version, files) + "}"],
             clock)
        return package.read_bytes()


def program_in(path):
    """The az.exe that the MSI installs."""
    with tempfile.TemporaryDirectory() as work:
        _run(["msiextract", "-C", work, str(path)])
        return pathlib.Path(work, PROGRAM).read_bytes()


def add_to_release(dist, version, epoch, programs, files):
    """Writes the MSI of the Windows build's staged files (name below the
    stage -> bytes, None without that build) in dist/, and names it among
    the artefacts that hold that az."""
    program = next((p for p in programs if p.target == TARGET), None)
    if program is None or files is None:
        raise MsiError(f"the MSI is made of the {TARGET} build, which the release is not given")
    name = file_name(version)
    (pathlib.Path(dist) / name).write_bytes(msi(version, files, epoch))
    program.artefacts.append(name)
