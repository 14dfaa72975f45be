# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The fixtures that the checks of a made release share: the version,
dist/ and the bytes that `az version` prints. What else they share is in
helpers.py."""
import pytest

from helpers import ROOT, VERSION_DOCUMENT
from release.tool import project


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
