# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""npm packages of az, written here with tarfile: one per platform, whose
os and cpu fields let npm install only the one that fits and whose bin is
the release's own az, so that node_modules/.bin/az is the native program
itself, with no JavaScript between the caller and az; and az-stand-in, the
package that a project adds with npm install --save-dev, which names them
as optional dependencies. Its own os and cpu fields are exactly the
platforms that have a package, so that on any other npm refuses it with
EBADPLATFORM, naming both, instead of leaving the project without az. It
runs no install script: npm runs none unless they are approved."""
import json

import archives
import project

NAME = "az-stand-in"
PLATFORMS = {
    # release target: (npm's os, npm's cpus, the program's name in the package)
    "linux-x86_64": ("linux", ["x64"], "az"),
    "linux-aarch64": ("linux", ["arm64"], "az"),
    # Windows 11 on arm64 runs x64 programs.
    "windows-x86_64": ("win32", ["x64", "arm64"], "az.exe"),
    "macos-arm64": ("darwin", ["arm64"], "az"),
    "macos-x86_64": ("darwin", ["x64"], "az"),
}
DESCRIPTION = "Offline stand-in for the cloud command-line tool in tests: the native az program"

README = project.channel_readme("npm install --save-dev az-stand-in", """\
puts `az` in `node_modules/.bin`, which `npm test` puts on the `PATH`.
`node_modules/.bin/az` is the native program itself (from the one of
az-stand-in-linux-x64, az-stand-in-linux-arm64, az-stand-in-win32-x64,
az-stand-in-darwin-arm64 and az-stand-in-darwin-x64 that fits the machine),
with no JavaScript in between.""")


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
    return {"version": version, "description": DESCRIPTION, "license": project.LICENSE,
            "author": f"{project.AUTHORS} <{project.CONTACT}>", "keywords": ["testing", "stand-in", "az"]}


def platform_package(version, target, program, license_text, notices_text, epoch):
    os_name, cpus, program_name = PLATFORMS[target]
    manifest = {"name": platform_name(target), **_common(version), "os": [os_name], "cpu": cpus,
                "bin": {"az": f"bin/{program_name}"}, "files": [f"bin/{program_name}", "NOTICES"],
                "preferUnplugged": True}
    return _tarball([("package.json", 0o644, _manifest(manifest)), (f"bin/{program_name}", 0o755, program),
                     ("LICENSE", 0o644, license_text), ("NOTICES", 0o644, notices_text)], epoch)


def main_package(version, license_text, readme, epoch):
    manifest = {"name": NAME, **_common(version),
                "os": sorted({os_name for os_name, _, _ in PLATFORMS.values()}),
                "cpu": sorted({cpu for _, cpus, _ in PLATFORMS.values() for cpu in cpus}),
                "optionalDependencies": {platform_name(target): version for target in PLATFORMS}}
    return _tarball([("package.json", 0o644, _manifest(manifest)), ("LICENSE", 0o644, license_text),
                     ("README.md", 0o644, readme)], epoch)
