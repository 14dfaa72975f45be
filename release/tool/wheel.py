# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Python wheels of az, one per platform, written here with zipfile (no
build backend). Each holds the release's own az as the wheel's script, in
NAME-VERSION.data/scripts/, which pip copies as it is into the environment's
bin/ (Scripts\\ on Windows): the native program itself, with no Python in
between, and nothing to import.

The Linux az is static and needs no C library of the machine, so each Linux
wheel carries the manylinux tags of every glibc from the oldest that pip
names for its CPU (manylinux1, glibc 2.5, on x86-64, which pip before 19.3
and tools that ask for manylinux1 or manylinux2010 know; manylinux2014,
glibc 2.17, on the other CPUs), under both their names, and musllinux_1_1 (musl 1.1
or later): pip takes it on glibc and on musl systems alike. The Windows
x86-64 az also comes as a win_arm64 wheel: Windows 11 on arm64 runs x64
programs."""
import base64
import hashlib

from . import archives
from . import project
from . import targets

DISTRIBUTION = project.CHANNEL_PACKAGE.replace("-", "_")

DESCRIPTION = project.channel_readme(f"pip install {project.CHANNEL_PACKAGE}", """\
puts `az` in the virtual environment's `bin/` (`Scripts\\` on Windows): the
static native program itself, with no Python in between.""")


def file_name(version, tags):
    return f"{DISTRIBUTION}-{version}-py3-none-{'.'.join(tags)}.whl"


def _record_hash(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def wheel(version, target, tags, program, license_text, notices_text, epoch):
    """The wheel's bytes, with the platform tags, for the program of the target."""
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
    record = "".join(f"{name},{_record_hash(data)},{len(data)}\n" for name, _, data in files)
    files.append((f"{dist_info}/RECORD", 0o644, (record + f"{dist_info}/RECORD,,\n").encode()))
    return archives.zip_bytes(files, epoch)
