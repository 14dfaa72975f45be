# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Which wheel of az-stand-in pip download chooses, offline from the folder
of wheels given, for each platform tag given as the only one of the
machine: run by the Python of a virtual environment, whose pip it calls in
this one process, a pip download to a fresh folder for each tag, as a start
of pip costs ten times a choice. Writes {tag: {"status": pip's exit
status, "files": the names of the files downloaded}} as JSON to OUTPUT.
Usage: python -B pip_choices.py WHEELS DOWNLOAD_FOLDER OUTPUT TAG...
"""
import json
import os
import shutil
import sys

from pip._internal.cli.main import main as pip


def choices(wheels, download, tags):
    chosen = {}
    for tag in tags:
        shutil.rmtree(download, ignore_errors=True)
        status = pip(["download", "--quiet", "--no-index", "--find-links", wheels, "--only-binary=:all:",
                      "--no-deps", "--platform", tag, "--python-version", "3.11", "-d", download, "az-stand-in"])
        files = sorted(os.listdir(download)) if os.path.isdir(download) else []
        chosen[tag] = {"status": status, "files": files}
    return chosen


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    wheels, download, output, *tags = sys.argv[1:]
    result = choices(wheels, download, tags)
    with open(output, "w") as file:
        json.dump(result, file, indent=2)
