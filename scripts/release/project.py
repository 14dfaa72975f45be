# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""What the release says of az itself. The version has one home, the
project() call of the top-level CMakeLists.txt; everything else reads it here."""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]
NAME = "az"
LICENSE = "MIT"
AUTHORS = "The az developers"
CONTACT = "az@example.com"
DESCRIPTION = ("Offline stand-in for the cloud command-line tool in tests: "
               "fixed answers to version, account show and account get-access-token")


def version(root=ROOT):
    text = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(az\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)\s", text, re.MULTILINE)
    if not match:
        raise SystemExit(f"{root / 'CMakeLists.txt'} names no version in its project() call")
    return match.group(1)
