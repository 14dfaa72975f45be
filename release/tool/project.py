# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""What the release says of az itself. The version has one home, the
project() call of the top-level CMakeLists.txt; everything else reads it here."""
import pathlib
import re

from . import tools

ROOT = pathlib.Path(__file__).resolve().parents[2]
NAME = "az"
LICENSE = "MIT"
AUTHORS = "The az developers"
CONTACT = "az@example.com"
DESCRIPTION = ("Offline stand-in for the cloud command-line tool in tests: "
               "fixed answers to version, account show and account get-access-token")


class ProjectError(tools.Failure):
    pass


def version(root=ROOT):
    text = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(az\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)\s", text, re.MULTILINE)
    if not match:
        raise ProjectError(f"{root / 'CMakeLists.txt'} names no version in its project() call")
    return match.group(1)


def channel_readme(install, where):
    """The description of az's package in a language's registry: what az
    is, the command that adds it, and where az is then."""
    return f"""\
# az-stand-in

The native `az` program for test suites: it answers the three queries that
tools under test put to the cloud command-line tool (`az version`,
`az account show`, `az account get-access-token`) with fixed JSON
documents, instantly and offline, and everything else with silence and
exit status 0. It reads nothing but its command line.

    {install}

{where}
"""
