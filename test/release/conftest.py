# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""What the checks of a made release share: the sources' root, dist/, the
version, the bytes that `az version` prints, and a run of an az of any
Linux CPU of the table of targets here (one of another CPU under the
emulator that its row names, with its own name as word 0)."""
import pathlib
import subprocess

import pytest

from release.tool import project
from release.tool import targets

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION_DOCUMENT = ROOT / "test/documents/version.json"


def linux_target(program):
    """The Linux target of the table whose ELF machine the program's header names, or None."""
    with open(program, "rb") as file:
        header = file.read(20)
    if header[:4] != b"\x7fELF":
        return None
    return targets.by_elf_machine(int.from_bytes(header[18:20], "big" if header[5] == 2 else "little"))


def run_az(program, *words):
    """Runs an az as a caller does, with standard input closed; returns the completed process, its output as bytes."""
    command = [str(program), *words]
    target = linux_target(program)
    if target is None:
        pytest.fail(f"{program} is an ELF program of no Linux target of the table")
    if target.emulator:
        command = [target.emulator, "-0", "az", *command]
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def npm_tools(folder):
    """The folder of the npm registry's tools that FOLDER's lock file names (test/release/sbom,
    test/release/ecosystems/...), installed once, with its node_modules, by test/release/test-tools.sh."""
    done = subprocess.run([ROOT / "test/release/test-tools.sh", folder], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=900)
    if done.returncode != 0:
        pytest.fail(f"test/release/test-tools.sh {folder} failed: {done.stderr[-2000:].decode(errors='replace')}")
    return pathlib.Path(done.stdout.decode().strip())


def stop(process):
    """Stops a server that a fixture started, if it still runs, and waits for it to end."""
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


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
