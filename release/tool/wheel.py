# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Python wheels of az, one per platform, written with python3-wheel's
WheelFile, which adds their RECORD (no build backend). Each holds the
release's own az as the wheel's script, in NAME-VERSION.data/scripts/,
which pip copies as it is into the environment's bin/ (Scripts\\ on
Windows): the native program itself, with no Python in between, and
nothing to import.

The Linux az is static and needs no C library of the machine, so each Linux
wheel carries the manylinux tags of every glibc from the oldest that pip
names for its CPU (manylinux1, glibc 2.5, on x86-64, which pip before 19.3
and tools that ask for manylinux1 or manylinux2010 know; manylinux2014,
glibc 2.17, on the other CPUs), under both their names, and musllinux_1_1 (musl 1.1
or later): pip takes it on glibc and on musl systems alike. The Windows
x86-64 az also comes as a win_arm64 wheel: Windows 11 on arm64 runs x64
programs."""
import os
import time
import zipfile

from . import project
from . import targets
from . import tools

DISTRIBUTION = project.CHANNEL_PACKAGE.replace("-", "_")

DESCRIPTION = project.channel_readme(f"pip install {project.CHANNEL_PACKAGE}", """\
puts `az` in the virtual environment's `bin/` (`Scripts\\` on Windows): the
static native program itself, with no Python in between.""")


class WheelError(tools.Failure):
    pass


def file_name(version, tags):
    return f"{DISTRIBUTION}-{version}-py3-none-{'.'.join(tags)}.whl"


def write(folder, version, target, tags, program, license_text, notices_text, epoch):
    """Writes the wheel with the platform tags, for the program of the target, into FOLDER; returns its path."""
    wheelfile = tools.python_module("wheel.wheelfile", "python3-wheel", WheelError)
    dist_info = f"{DISTRIBUTION}-{version}.dist-info"
    script = f"{DISTRIBUTION}-{version}.data/scripts/{targets.BY_NAME[target].program_name}"
    metadata = "\n".join([
        "Metadata-Version: 2.1", f"Name: {project.CHANNEL_PACKAGE}", f"Version: {version}", f"Summary: {project.CHANNEL_SUMMARY}",
        f"Author: {project.AUTHORS}", f"Author-email: {project.AUTHORS} <{project.CONTACT}>",
        f"License: {project.LICENSE}", "Classifier: License :: OSI Approved :: MIT License",
        "Classifier: Topic :: Software Development :: Testing", "Classifier: Environment :: Console",
        "Requires-Python: >=3", "Description-Content-Type: text/markdown", "", DESCRIPTION])
    tag_lines = "".join(f"Tag: py3-none-{platform}\n" for platform in tags)
    files = [
        (script, 0o755, program),
        (f"{dist_info}/LICENSE", 0o644, license_text),
        (f"{dist_info}/NOTICES", 0o644, notices_text),
        (f"{dist_info}/METADATA", 0o644, metadata.encode()),
        (f"{dist_info}/WHEEL", 0o644,
         f"Wheel-Version: 1.0\nGenerator: az release tooling\nRoot-Is-Purelib: false\n{tag_lines}".encode()),
    ]
    path = folder / file_name(version, tags)
    # WheelFile dates RECORD by SOURCE_DATE_EPOCH, or else by the clock.
    os.environ["SOURCE_DATE_EPOCH"] = str(epoch)
    with wheelfile.WheelFile(str(path), "w") as archive:
        for name, mode, data in files:
            info = zipfile.ZipInfo(name, date_time=time.gmtime(epoch)[:6])
            info.create_system = 3
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return path
