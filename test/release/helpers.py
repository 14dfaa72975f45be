# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""What the checks of a made release share besides pytest's fixtures
(conftest.py): the sources' root, the folder of the release's build of a
target, the row of the table of targets of this machine and of a file of
dist/, and a run of an az of any Linux row here (one of another CPU under
the emulator that its row names, with its own name as word 0), a run of
any program, the queries that az answers and the answer to "version", the
npm tools, a check's own emptied folder, an HTTP server of a folder and the
end of a server. A program's row is always the one its package or build
names, never one found from the program: two rows may build for one
instruction set."""
import contextlib
import functools
import json
import os
import pathlib
import platform
import re
import shutil
import subprocess

import pytest

from release.tool import release
from release.tool import targets

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION_DOCUMENT = ROOT / "test/documents/version.json"
# Where test/release/make_signed_release.sh keeps the throwaway key that signs the release.
SIGNING = ROOT / "build/release-signing"


def released_targets():
    """The rows of the table that dist/ holds the release of: every row, or those of a release made for some
    alone (scripts/package.sh --target NAME), which dist/TARGETS names."""
    some = ROOT / "dist" / release.SOME_TARGETS
    if not some.is_file():
        return list(targets.TARGETS)
    names = some.read_text(encoding="utf-8").split()
    return [target for target in targets.TARGETS if target.name in names]


# The checks of each row run on the rows of the release; a check that needs every row is skipped on a release
# of some, for the reason SOME_ROWS gives (empty for a release of every row).
RELEASED = released_targets()
RELEASED_LINUX = [target for target in RELEASED if target.linux]
SOME_ROWS = "" if len(RELEASED) == len(targets.TARGETS) else \
    f"dist/ holds the release of {', '.join(target.name for target in RELEASED)} alone, and this needs every row"
every_row = pytest.mark.skipif(bool(SOME_ROWS), reason=SOME_ROWS)


def needs_row(name):
    """Skips a check of what the row NAME alone makes on a release without it."""
    return pytest.mark.skipif(name not in [target.name for target in RELEASED],
                              reason=f"dist/ holds no release of {name}, which this check needs")


def run(*command, check=True, text=False, **options):
    """Runs a program with standard input closed and returns the completed process, its output as bytes (as
    text with TEXT); with CHECK, fails the case, with its output, unless the program succeeds."""
    result = subprocess.run([str(word) for word in command], stdin=subprocess.DEVNULL, capture_output=True,
                            text=text, **options)
    if check and result.returncode != 0:
        output = result.stdout + result.stderr
        pytest.fail(f"{' '.join(map(str, command))} exited with {result.returncode}:\n"
                    f"{output if text else output.decode(errors='replace')}")
    return result


def release_build(name):
    """The folder of the release's build of the target of the table named NAME (scripts/package.sh)."""
    return ROOT / targets.BY_NAME[name].release_build


# The Linux row of this machine, whose az runs here without an emulator.
MACHINE = targets.of("Linux", platform.machine())


@functools.cache
def build_tools(name):
    """What made the az of the release's build of the target named NAME, as the package database tells of the
    files that the build names in release-build.json: (role, package, architecture, version) of each tool. Each
    dpkg-query reads every package's file list, so all of a build's files are asked in one."""
    tools = json.loads((release_build(name) / "release-build.json").read_text(encoding="utf-8"))["tools"]
    paths = {role: os.path.realpath(path) for role, path in tools.items()}
    owners = {}
    for line in run("dpkg-query", "-S", *sorted(set(paths.values())), text=True).stdout.splitlines():
        names, _, path = line.partition(": ")
        if not names.startswith("diversion by "):
            owners.setdefault(path, names.split(", ")[0])
    fields = run("dpkg-query", "-W", "-f=${Package}\t${Architecture}\t${Version}\n", *sorted(set(owners.values())),
                 text=True).stdout
    known = {}
    for line in fields.splitlines():
        package, architecture, version = line.split("\t")
        known[package] = (package, architecture, version)
        known[f"{package}:{architecture}"] = known[package]
    return [(role, *known[owners[path]]) for role, path in paths.items()]


def release_program(name):
    """The release's az of the row named NAME: the program of its build's stage, which every package of the row
    holds."""
    target = targets.BY_NAME[name]
    return release_build(name) / "stage/bin" / target.program_name


def package_target(path):
    """The row whose package the file of dist/ is, by the name that the row gives the package: a .deb's
    architecture, an RPM's, an archive's system and CPU (the row's name)."""
    name = pathlib.Path(path).name
    found = [target for target in targets.TARGETS
             if any(name.endswith(f"_{architecture}.deb") for architecture in target.debian)
             or (target.rpm and name.endswith(f".{target.rpm}.rpm"))
             or re.search(rf"-{re.escape(target.name)}\.(tar\.gz|zip|msi)$", name, re.IGNORECASE)]
    if len(found) != 1:
        pytest.fail(f"{name} is the package of {len(found)} rows of the table of targets")
    return found[0]


def is_program_of(program, name):
    """The program is the release's az of the row named NAME, byte for byte."""
    assert pathlib.Path(program).read_bytes() == release_program(name).read_bytes(), \
        f"{program} is not the az of {name}, {release_program(name)}"


def run_az(program, *words, target=MACHINE, **options):
    """Runs the az of TARGET, a row of the table (this machine's unless named), as a caller does, with standard
    input closed; returns the completed process, its output as bytes."""
    emulator = [target.emulator, "-0", "az"] if target.emulator else []
    return run(*emulator, program, *words, check=False, **{"timeout": 60, **options})


# Each query that az answers (its words), and the document it answers with, from the tests' own table of them.
QUERIES = {tuple(query["words"]): query["document"]
           for query in json.loads((ROOT / "test/documents/queries.json").read_text(encoding="utf-8"))}


def answers_every_query(program, target=MACHINE):
    """The Linux az of TARGET answers each query with its document, byte for byte, and nothing on standard
    error."""
    for words, document in QUERIES.items():
        result = run_az(program, *words, target=target)
        assert (result.returncode, result.stdout, result.stderr) == \
            (0, (ROOT / "test/documents" / document).read_bytes(), b""), \
            f"{program} {' '.join(words)} exited with {result.returncode} and printed:\n{result.stdout!r}"


def answers_version(command, version_output, target=None, **options):
    """COMMAND with the word "version" prints the version document, writes nothing on standard error and
    exits with 0; a command that is the Linux az of TARGET alone runs as run_az runs it."""
    shown = " ".join(str(word) for word in command)
    if target is not None:
        done = run_az(command[0], "version", target=target, **options)
    else:
        done = run(*command, "version", check=False, **options)
    said = done.stderr.decode(errors="replace")[-2000:]
    assert done.returncode == 0, f"{shown} version exited with {done.returncode}: {said}"
    assert done.stdout == version_output, f"{shown} version printed: {done.stdout[:300].decode(errors='replace')}"
    assert done.stderr == b"", f"{shown} version wrote to standard error: {said}"


def npm_tools(folder):
    """The folder of the npm registry's tools that FOLDER's lock file names (test/release/sbom,
    test/release/ecosystems/...), installed once, with its node_modules, by test/release/test-tools.sh."""
    done = run(ROOT / "test/release/test-tools.sh", folder, timeout=900)
    return pathlib.Path(done.stdout.decode().strip())


def emptied(folder):
    """FOLDER, made anew and empty: a check's own, under build/, which the last run may have left."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


@contextlib.contextmanager
def serve_http(folder):
    """The URL of FOLDER served over HTTP on a free port of the loopback, which a chroot reaches too, until the
    block ends."""
    process = subprocess.Popen(["python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", folder,
                                "0"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
    try:
        port = re.search(r" port ([0-9]+) ", process.stdout.readline())
        if not port:
            pytest.fail("python3 -m http.server names no port")
        yield f"http://127.0.0.1:{port.group(1)}"
    finally:
        stop(process)


def stop(process):
    """Stops a server that a fixture started, if it still runs, and waits for it to end."""
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
