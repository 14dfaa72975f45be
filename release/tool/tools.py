# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""How the release tooling runs the programs it makes packages with, and
how it fails: every failure that stops a command is a Failure, which the
entry point prints as one line."""
import importlib
import pathlib
import shutil
import subprocess
import sys

# The Debian package that gives each program that the release tooling runs.
PACKAGES = {
    "apt-ftparchive": "apt-utils", "createrepo_c": "createrepo-c", "dpkg-deb": "dpkg",
    "dpkg-gencontrol": "dpkg-dev", "dpkg-query": "dpkg",
    "faketime": "faketime", "gpg": "gnupg", "gpgv": "gpgv", "msibuild": "msitools", "msiextract": "msitools",
    "msiinfo": "msitools", "rpm": "rpm",
    "rpm2archive": "rpm", "rpmbuild": "rpm", "rpmsign": "rpm", "wixl": "wixl",
}


class Failure(Exception):
    """What makes a command of the release tooling stop: it cannot be made, and the message says why."""


def missing(program):
    """The message for a program that is not on PATH, naming the package that gives it."""
    name = pathlib.PurePath(program).name
    package = PACKAGES.get(name)
    return f"{name} is missing" + (f": apt-get install {package}" if package else "")


def require(programs, error):
    """Raises ERROR naming each program of PROGRAMS that is not on PATH, and the packages that give them."""
    absent = [program for program in programs if shutil.which(program) is None]
    if absent:
        packages = dict.fromkeys(PACKAGES.get(program, program) for program in absent)
        raise error(f"{', '.join(absent)} {'is' if len(absent) == 1 else 'are'} missing: "
                    f"apt-get install {' '.join(packages)}")


def python_module(module, package, error):
    """MODULE, imported when a command first needs it: the table of targets
    is read before scripts/setup.sh has installed Debian's PACKAGE, which
    gives it to Debian's python3."""
    try:
        return importlib.import_module(module)
    except ImportError:
        raise error(f"{module} is missing for {sys.executable}: apt-get install {package}, and run Debian's "
                    "python3") from None


def _last_line(output):
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def run(command, error, text=False, under=(), **options):
    """Runs a program (under the wrapper's words UNDER, such as faketime's)
    with standard input closed, or given as INPUT, and returns its standard
    output; where it cannot be started or fails, raises ERROR (a Failure)
    naming the program with its exit status and the last line it printed."""
    command = [str(word) for word in command]
    name = " under ".join(pathlib.PurePath(words[0]).name for words in (command, under) if words)
    try:
        done = subprocess.run([*map(str, under), *command], capture_output=True, text=text,
                              **({} if "input" in options else {"stdin": subprocess.DEVNULL}), **options)
    except FileNotFoundError as failure:
        raise error(missing(pathlib.PurePath(failure.filename or command[0]).name)) from None
    except OSError as failure:
        raise error(f"{name} cannot be run: {failure.strerror}") from None
    if done.returncode != 0:
        said = [done.stderr, done.stdout] if text else [output.decode(errors="replace")
                                                         for output in (done.stderr, done.stdout)]
        last = _last_line(said[0]) or _last_line(said[1]) or "(it printed nothing)"
        raise error(f"{name} exited with {done.returncode}: {last}")
    return done.stdout
