# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The fixtures that the checks of a made release share: the version,
dist/, the bytes that `az version` prints and the key that signed the
release. What else they share is in helpers.py."""
import shutil
import subprocess

import pytest

from release.tool import tools

# project.json and the table of targets are read, and refused, as the release tool's modules load: a fault of
# either stops the checks before any is collected, with its lines alone.
try:
    from helpers import ROOT, SIGNING, VERSION_DOCUMENT
    from release.tool import project
    FAULT = None
except tools.Failure as error:
    FAULT = error


def pytest_configure(config):
    if FAULT:
        raise pytest.UsageError(f"the project's facts cannot be read: {FAULT}")


@pytest.fixture(scope="session")
def version():
    return project.version()


@pytest.fixture(scope="session")
def dist():
    folder = ROOT / "dist"
    if not folder.is_dir():
        pytest.fail("dist/ is missing: run scripts/package.sh first")
    return folder


@pytest.fixture(scope="session")
def version_output():
    return VERSION_DOCUMENT.read_bytes()


@pytest.fixture(scope="session")
def fingerprint():
    path = SIGNING / "fingerprint"
    if not path.is_file():
        pytest.fail(f"{path} is missing: run test/release/make_signed_release.sh first")
    return path.read_text().strip()


@pytest.fixture(scope="session")
def signing_keyring(fingerprint, tmp_path_factory):
    """A copy of the keyring that signed the release, in pytest's temporary
    folder: gpg-agent makes its sockets in it, and a socket's path is
    limited to 107 bytes, which a folder in the sources may exceed."""
    home = tmp_path_factory.mktemp("signing") / "gnupg"
    shutil.copytree(SIGNING / "gnupg", home, ignore=shutil.ignore_patterns("S.*"))
    yield home
    subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"], capture_output=True)
