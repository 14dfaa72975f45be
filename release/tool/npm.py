# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""npm packages of az, written here with tarfile: one per platform, whose
os and cpu fields let the package manager install only the one that fits,
holding the release's own az; and az-stand-in, the package that a project
adds as a dev dependency, which names them as optional dependencies and
installs on every platform. Its command az (a bin of the package that the
project names, which every manager links: npm, pnpm, yarn 1 and 4) is a
small Node.js launcher (release/npm) that starts the native az of the
platform's package, or says in one line that there is none. It runs no
install script: pnpm refuses to add a package whose scripts were not
approved. The platform packages are unplugged under yarn's PnP
(preferUnplugged), so that the program is a file that can be started."""
import json
import textwrap

from . import archives
from . import project
from . import targets

LAUNCHER = project.ROOT / "release/npm"  # the launcher, az

NAME = project.CHANNEL_PACKAGE
# release target: (npm's os, npm's cpus, the program's name in the package)
PLATFORMS = {target.name: (target.npm["os"], target.npm["cpu"], target.program_name) for target in targets.TARGETS}

README = project.channel_readme(f"npm install --save-dev {NAME}", """\
(or `pnpm add -D`, `yarn add -D`) puts `az` in `node_modules/.bin`, which
the project's scripts and the manager's `exec` find on the `PATH`: a small
Node.js launcher that starts the native program of the one of
{} that fits the machine.
Where none fits, `az` says so in one line on standard error and exits with 1.""").format(
    textwrap.fill(", ".join(f"{NAME}-{t.npm['os']}-{t.npm['cpu'][0]}" for t in targets.TARGETS), 75,
                  break_on_hyphens=False))


def platform_name(target):
    os_name, cpus, _ = PLATFORMS[target]
    return f"{NAME}-{os_name}-{cpus[0]}"


def tarball_name(name, version):
    return f"{name}-{version}.tgz"


def _manifest(fields):
    return (json.dumps(fields, indent=2) + "\n").encode()


def _tarball(files, epoch):
    """An npm package: the files under package/, as npm pack lays them out."""
    return archives.gzip_bytes(archives.tar_bytes(
        [(f"package/{name}", mode, data) for name, mode, data in sorted(files)], epoch))


def _common(version):
    return {"version": version, "description": project.CHANNEL_SUMMARY, "license": project.LICENSE,
            "author": f"{project.AUTHORS} <{project.CONTACT}>", "keywords": ["testing", "stand-in", "az"]}


def platform_package(version, target, program, license_text, notices_text, epoch):
    os_name, cpus, program_name = PLATFORMS[target]
    manifest = {"name": platform_name(target), **_common(version), "os": [os_name], "cpu": cpus,
                "files": [f"bin/{program_name}", "NOTICES"], "preferUnplugged": True}
    return _tarball([("package.json", 0o644, _manifest(manifest)), (f"bin/{program_name}", 0o755, program),
                     ("LICENSE", 0o644, license_text), ("NOTICES", 0o644, notices_text)], epoch)


def platforms_table():
    """"os-cpu" -> the platform's package and its program, as the launcher reads it."""
    table = {}
    for target, (os_name, cpus, program_name) in PLATFORMS.items():
        for cpu in cpus:
            table[f"{os_name}-{cpu}"] = {"package": platform_name(target), "program": f"bin/{program_name}"}
    return table


def main_package(version, license_text, readme, epoch):
    manifest = {"name": NAME, **_common(version), "bin": {"az": "az"},
                "files": ["az", "platforms.json"],
                "optionalDependencies": {platform_name(target): version for target in PLATFORMS}}
    return _tarball([("package.json", 0o644, _manifest(manifest)), ("LICENSE", 0o644, license_text),
                     ("README.md", 0o644, readme), ("platforms.json", 0o644, _manifest(platforms_table())),
                     ("az", 0o755, (LAUNCHER / "az").read_bytes())], epoch)
