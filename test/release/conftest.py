# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""What the checks of a made release share: the sources' root, dist/, the
version, the bytes that `az version` prints, and a run of an az of either
Linux CPU here (an arm64 one under qemu's user-mode emulator, with its own
name as word 0)."""
import pathlib
import subprocess

import pytest

from release.tool import project

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION_DOCUMENT = ROOT / "test/documents/version.json"
# Where test/release/make_signed_release.sh keeps the throwaway key that signs the release.
SIGNING = ROOT / "build/release-signing"


def is_arm64(program):
    """An ELF program for arm64 (machine 0xb7), which runs here only under the emulator."""
    with open(program, "rb") as file:
        header = file.read(20)
    return header[:4] == b"\x7fELF" and header[18:20] == b"\xb7\x00"


def run_az(program, *words):
    """Runs an az as a caller does, with standard input closed; returns the completed process, its output as bytes."""
    command = [str(program), *words]
    if is_arm64(program):
        command = ["qemu-aarch64-static", "-0", "az", *command]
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


@pytest.fixture(scope="session")
def fingerprint():
    path = SIGNING / "fingerprint"
    if not path.is_file():
        pytest.fail(f"{path} is missing: run test/release/make_signed_release.sh first")
    return path.read_text().strip()


@pytest.fixture(scope="session")
def signing_keyring(fingerprint):
    home = SIGNING / "gnupg"
    yield home
    subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"], capture_output=True)
