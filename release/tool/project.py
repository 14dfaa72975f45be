# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""What the release says of az itself: the facts of project.json at the
sources' root (name, version, summary, authors, contact, license), which
CMake and the WiX source read too."""
import json
import pathlib

from . import tools

ROOT = pathlib.Path(__file__).resolve().parents[2]
FACTS = ROOT / "project.json"


class ProjectError(tools.Failure):
    pass


def _facts(path=FACTS):
    facts = json.loads(path.read_text(encoding="utf-8"))
    missing = [key for key in ("name", "version", "summary", "answers", "description", "channel_package", "authors",
                               "contact", "license") if key not in facts]
    if missing:
        raise ProjectError(f"{path} names no {', '.join(missing)}")
    return facts


_FACTS = _facts()
NAME = _FACTS["name"]
LICENSE = _FACTS["license"]
AUTHORS = _FACTS["authors"]
CONTACT = _FACTS["contact"]
# The one-line summary, as a package's synopsis (lower case) and as a sentence's start.
SUMMARY = _FACTS["summary"]
TITLE = SUMMARY[:1].upper() + SUMMARY[1:]
DESCRIPTION = f"{TITLE}: {_FACTS['answers']}"
# The .deb's and the RPM's description: paragraphs parted by a line of a full stop; as text, by an empty line.
LONG_DESCRIPTION = "\n".join(_FACTS["description"])
TEXT_DESCRIPTION = "\n".join("" if line == "." else line for line in _FACTS["description"])
# The package's name in the languages' registries, and what it says there of itself.
CHANNEL_PACKAGE = _FACTS["channel_package"]
CHANNEL_SUMMARY = f"{TITLE}: the native {NAME} program"


def version():
    return _FACTS["version"]


def channel_readme(install, where):
    """The description of az's package in a language's registry: what az
    is, the command that adds it, and where az is then."""
    return f"# {CHANNEL_PACKAGE}\n\n{CHANNEL_SUMMARY}.\n\n{TEXT_DESCRIPTION}\n\n    {install}\n\n{where}\n"
