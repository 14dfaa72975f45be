# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The checks of the release's Windows installer, dist/az-VERSION-windows-x86_64.msi.

Under Wine, in a fresh prefix of this module's own where each program's
wineserver has ended, and written the registry, before the next starts,
msiexec installs it as a machine's administrator does (/qn), and a new
process (cmd) finds az through the machine's PATH and gets each document
byte for byte; an MSI of a later version, made by the release tool's own
function from the same files, replaces it in place, leaving one entry in
Wine's list of programs; the earlier one is then refused with 1603;
msiexec /x takes away az.exe, its folder, its entry in that list and its
PATH entry.

Read by msitools: the MSI's tables (files, folders, components, the PATH
entry and its actions, the upgrade rows and the launch condition that holds
the downgrade's message), its summary with the package code of its version
and files, the files themselves, which are the Windows zip's, byte for byte;
and the MSI made twice more, each in another folder, is the release's, byte
for byte."""
import dataclasses
import os
import re
import shutil
import tempfile
import time

import pytest

from helpers import QUERIES, ROOT, needs_row, release_build, run
from release.tool import msi
from release.tool import release

pytestmark = needs_row(msi.TARGET)
WINDOWS_BUILD = release_build("windows-x86_64")
LATER_VERSION = "1.0.1"
# What az answers, and a word that it answers with silence.
ANSWERS = [*QUERIES.items(), (("Version",), None)]
ENVIRONMENT_KEY = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\Environment"
INSTALL_FAILURE = 1603
# What the MSI installs in [ProgramFiles64Folder]az, by the names of the Windows zip's files.
INSTALLED = ["LICENSE", "NOTICES", "README.md", "bin/az.exe"]


def expected_output(document):
    return b"" if document is None else (ROOT / "test/documents" / document).read_bytes()


@pytest.fixture(scope="session")
def msi_path(dist, version):
    path = dist / msi.file_name(version)
    if not path.is_file():
        pytest.fail(f"{path} is missing: run test/release/make_signed_release.sh first")
    return path


@pytest.fixture(scope="session")
def zip_files(dist, version):
    """The files of the release's Windows zip, by their names below its folder."""
    return msi.files_of_zip(dist / f"az-{version}-windows-x86_64.zip")


@pytest.fixture(scope="session")
def epoch():
    return release.epoch_of(WINDOWS_BUILD)


@pytest.fixture(scope="session")
def later_msi(tmp_path_factory, zip_files, epoch):
    path = tmp_path_factory.mktemp("later") / msi.file_name(LATER_VERSION)
    path.write_bytes(msi.msi(LATER_VERSION, zip_files, epoch))
    return path


# The MSI's tables, as msiinfo reads them.

def table(path, name):
    """The rows of a table, each a dict of its columns."""
    lines = run("msiinfo", "export", path, name, text=True).stdout.splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def summary(path):
    # msiinfo gives the times as local ones.
    lines = run("msiinfo", "suminfo", path, text=True, env={**os.environ, "TZ": "UTC"}).stdout.splitlines()
    return dict(line.split(": ", 1) for line in lines)


def properties(path):
    return {row["Property"]: row["Value"] for row in table(path, "Property")}


def test_msi_installs_the_zips_files_under_program_files(msi_path, zip_files):
    directories = {row["Directory"]: (row["Directory_Parent"], row["DefaultDir"])
                   for row in table(msi_path, "Directory")}
    components = {row["Component"]: row for row in table(msi_path, "Component")}
    files = {row["FileName"]: row for row in table(msi_path, "File")}
    assert directories["INSTALLDIR"] == ("ProgramFiles64Folder", "az")
    assert directories["BINDIR"] == ("INSTALLDIR", "bin")
    assert sorted(files) == sorted(name.rsplit("/", 1)[-1] for name in INSTALLED)
    for name in INSTALLED:
        row = files[name.rsplit("/", 1)[-1]]
        component = components[row["Component_"]]
        assert component["Directory_"] == ("BINDIR" if name.startswith("bin/") else "INSTALLDIR"), name
        assert int(component["Attributes"]) & 256, f"the component of {name} is not a 64-bit one"
        assert int(row["FileSize"]) == len(zip_files[name]), name


def test_msi_holds_the_zips_files_byte_for_byte(msi_path, zip_files, tmp_path):
    run("msiextract", "-C", tmp_path, msi_path)
    extracted = {str(path.relative_to(tmp_path / "az")): path.read_bytes()
                 for path in tmp_path.rglob("*") if path.is_file()}
    assert extracted == {name: zip_files[name] for name in INSTALLED}


def test_msi_puts_its_folder_on_the_machines_path(msi_path):
    assert table(msi_path, "Environment") == [
        {"Environment": "PATH", "Name": "=-*PATH", "Value": "[BINDIR];[~]", "Component_": "Program"}]
    sequence = {row["Action"]: int(row["Sequence"]) for row in table(msi_path, "InstallExecuteSequence")}
    assert sequence["RemoveEnvironmentStrings"] < sequence["RemoveFiles"] < sequence["InstallFiles"] \
        < sequence["WriteEnvironmentStrings"] < sequence["InstallFinalize"]


def test_msi_replaces_earlier_versions_and_refuses_later_ones(msi_path, later_msi, version):
    upgrade_code = properties(msi_path)["UpgradeCode"].upper()
    assert properties(later_msi)["UpgradeCode"].upper() == upgrade_code
    rows = sorted((row["ActionProperty"], row["VersionMin"], row["VersionMax"], int(row["Attributes"]))
                  for row in table(msi_path, "Upgrade") if row["UpgradeCode"].upper() == upgrade_code)
    # 1: migrate the features of an earlier version, which is removed; 2: only detect a later one.
    assert rows == [("WIX_DOWNGRADE_DETECTED", version, "", 2), ("WIX_UPGRADE_DETECTED", "", version, 1)]
    sequence = {row["Action"] for row in table(msi_path, "InstallExecuteSequence")}
    assert {"FindRelatedProducts", "RemoveExistingProducts", "LaunchConditions"} <= sequence
    assert [(row["Condition"], row["Description"]) for row in table(msi_path, "LaunchCondition")] == [
        ("NOT WIX_DOWNGRADE_DETECTED", "A later version of az is already installed. Remove it first to install "
                                       "this one.")]


def test_each_version_has_its_codes_and_the_release_time(msi_path, later_msi, version, zip_files, epoch):
    codes = {}
    for path, path_version in ((msi_path, version), (later_msi, LATER_VERSION)):
        info = summary(path)
        assert info["Template"] == "x64;1033"
        assert info["Created"] == info["Last saved"] == time.asctime(time.gmtime(epoch))
        assert info["Revision number (UUID)"] == "{" + msi.package_code(path_version, zip_files) + "}"
        assert properties(path)["ProductCode"] == "{" + msi.product_code(path_version) + "}"
        codes[path_version] = (info["Revision number (UUID)"], properties(path)["ProductCode"])
    assert len({code for pair in codes.values() for code in pair}) == 4, codes


def test_msi_is_the_same_bytes_in_any_folder(msi_path, version, zip_files, epoch, tmp_path, monkeypatch):
    for folder in ("one", "other/folder"):
        (tmp_path / folder).mkdir(parents=True)
        monkeypatch.setattr(tempfile, "tempdir", str(tmp_path / folder))
        assert msi.msi(version, zip_files, epoch) == msi_path.read_bytes(), f"the MSI made in {folder} differs"


# Under Wine.

@dataclasses.dataclass
class State:
    """What a machine shows of az after an msiexec."""
    status: int             # msiexec's exit code
    files: list             # below C:\Program Files\az, or None without that folder
    programs: dict          # the list of programs: key (a ProductCode) -> name
    path: list              # the entries of the machine's PATH
    answers: dict           # words -> what a new cmd's `az WORDS` printed


class Wine:
    """A Wine prefix of its own, whose programs run through the tests' one Wine runner (test/runners/wine-run.sh.in,
    written for it by wine_runner.cmake), one at a time, each program's wineserver having ended before anything
    else starts.

    A wineserver holds the registry in memory, and writes it to the prefix every half minute and as it ends; the
    runner keeps every process of the prefix on its one server, whatever comes and goes in /run/user. Nor does a
    Wine program's exit status say how it ended: its server kills one whose process is still there a second
    after the program's end, as on a loaded machine; the exit codes are the ones cmd prints."""

    def __init__(self, folder):
        self.folder = folder
        self.prefix = folder / "prefix"
        self.runner = folder / "wine-run"
        folder.mkdir(parents=True, exist_ok=True)
        run("cmake", f"-DPREFIX={self.prefix}", f"-DRUNNER={self.runner}", "-P",
            ROOT / "test/runners/wine_runner.cmake")

    def run(self, *command):
        """Runs a Wine program, then waits for the prefix's server to end."""
        try:
            return run(self.runner, *command, check=False, cwd=self.folder, timeout=300)
        finally:
            run(self.runner, "--wait-server", timeout=300)

    def start(self):
        run(self.runner, "--prepare", timeout=300)
        assert (self.prefix / "system.reg").is_file(), "wine-run --prepare left no registry"

    def msiexec(self, *words):
        """msiexec's exit code, as cmd sees it."""
        output = self.run("cmd", "/v:on", "/c", f"msiexec {' '.join(words)} & echo !errorlevel!").stdout
        assert re.fullmatch(rb"[0-9]+\r\n", output), f"msiexec {' '.join(words)} printed {output}"
        return int(output)

    def state(self, status):
        folder = self.prefix / "drive_c/Program Files/az"
        files = sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file()) \
            if folder.is_dir() else None
        # Wine's list of programs, each "KEY|||NAME", which Wine 8's uninstaller prints on its standard output
        # and Wine 10's on the standard error of Wine's own process, past any redirection of cmd's; among the
        # lines of both, Wine's messages have no "|||".
        done = self.run("uninstaller", "--list")
        listed = (done.stdout + done.stderr).decode(errors="replace").splitlines()
        programs = dict(line.split("|||") for line in listed if "|||" in line)
        # One new cmd reads the rest, each program's output into a file of its own and its exit code on
        # cmd's output: the machine's PATH as reg query shows its value, "    PATH    REG_EXPAND_SZ    VALUE";
        # what az prints.
        seen = self.folder / "seen"
        shutil.rmtree(seen, ignore_errors=True)
        seen.mkdir()
        lines = ["@echo off", rf'reg query "{ENVIRONMENT_KEY}" /v PATH > seen\path', "echo %errorlevel%",
                 *(rf"az {' '.join(words)} > seen\answer-{n}" for n, (words, _) in enumerate(ANSWERS))]
        (self.folder / "look.cmd").write_text("\r\n".join(lines) + "\r\n")
        done = self.run("cmd", "/c", "look.cmd")
        assert done.stdout == b"0\r\n", f"reg query exited with {done.stdout}: {done.stderr.decode(errors='replace')}"
        value, = re.findall(r"^ +PATH +REG_\w+ +(.*?)\r?$", (seen / "path").read_text(errors="replace"), re.MULTILINE)
        answers = {words: (seen / f"answer-{n}").read_bytes() for n, (words, _) in enumerate(ANSWERS)}
        return State(status, files, programs, value.split(";"), answers)


@pytest.fixture(scope="module")
def wine():
    folder = ROOT / "build/msi-check"
    shutil.rmtree(folder, ignore_errors=True)
    machine = Wine(folder)
    machine.start()
    return machine


@pytest.fixture(scope="module")
def machine_path(wine):
    """The machine's PATH before any install."""
    return wine.state(None).path


@pytest.fixture(scope="module")
def installed(wine, machine_path, msi_path):
    shutil.copy(msi_path, wine.folder)
    return wine.state(wine.msiexec("/i", msi_path.name, "/qn"))


@pytest.fixture(scope="module")
def upgraded(wine, installed, later_msi):
    shutil.copy(later_msi, wine.folder)
    return wine.state(wine.msiexec("/i", later_msi.name, "/qn"))


@pytest.fixture(scope="module")
def downgraded(wine, upgraded, msi_path):
    return wine.state(wine.msiexec("/i", msi_path.name, "/qn"))


@pytest.fixture(scope="module")
def removed(wine, downgraded, later_msi):
    return wine.state(wine.msiexec("/x", later_msi.name, "/qn"))


# The PATH entry, as Windows Installer writes a folder.
BIN = "C:\\Program Files\\az\\bin\\"


def test_install_puts_az_on_the_machines_path(installed, machine_path, version):
    assert installed.status == 0
    assert installed.files == INSTALLED
    assert installed.path == [BIN] + machine_path
    assert installed.programs == {"{" + msi.product_code(version) + "}": "az"}


@pytest.mark.parametrize("stage", ("installed", "upgraded", "downgraded"))
@pytest.mark.parametrize("words, document", ANSWERS, ids=[" ".join(words) for words, _ in ANSWERS])
def test_a_new_process_finds_az_on_the_path(request, stage, words, document):
    assert request.getfixturevalue(stage).answers[words] == expected_output(document)


def test_upgrade_replaces_the_earlier_version_in_place(upgraded, machine_path):
    assert upgraded.status == 0
    assert upgraded.files == INSTALLED
    assert upgraded.programs == {"{" + msi.product_code(LATER_VERSION) + "}": "az"}
    assert upgraded.path == [BIN] + machine_path


def test_downgrade_is_refused(downgraded, upgraded):
    assert downgraded.status == INSTALL_FAILURE
    assert (downgraded.files, downgraded.programs, downgraded.path) == \
        (upgraded.files, upgraded.programs, upgraded.path)


def test_removal_leaves_nothing_of_az(removed, machine_path):
    assert removed.status == 0
    assert removed.files is None, "C:\\Program Files\\az is still there"
    assert removed.programs == {}
    assert removed.path == machine_path
    assert all(answer == b"" for answer in removed.answers.values())
