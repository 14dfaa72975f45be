# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The checks of what dist/ holds, once test/release/make_signed_release.sh
has made the release signed with a throwaway key: every package of every
target, the bill of materials and the container image, each listed in
SHA256SUMS; the checksums verify, and so does the signature with the public
key exported beside it alone, which is the signing key; a changed SHA256SUMS
fails the signature. Lintian finds nothing in either .deb, and each names
the source packages that az links in Static-Built-Using; each .deb holds a
working /usr/lib/az/bin/az with its manual page, copyright file (with the
notices of what az links) and changelog, and installs in throwaway roots:
on a clean machine /usr/bin/az is then az, through Debian's alternatives,
and beside another package that owns /usr/bin/az it installs all the same
and leaves that one alone. Each Linux .tar.gz holds bin/az, the manual
page, README, LICENSE and NOTICES; each macOS one too, with an az that
macOS's loader takes and that answers under the CPU emulator; the .zip
holds bin/az.exe, README, LICENSE and NOTICES, which name no Debian path.
The arm64 packages carry the notice of Arm Limited's string functions, the
32-bit Arm ones that of the Android Open Source Project's memcpy; the
x86-64 .deb and .tar.gz serve find_package(az) to a CMake project."""
import gzip
import json
import os
import re
import subprocess

import pytest
from wheel.wheelfile import WheelFile

from helpers import (RELEASED, RELEASED_LINUX, ROOT, answers_version, build_tools, is_program_of, needs_row,
                     package_target, run)
from release.tool import release
from release.tool import targets

# Each .deb's architecture, and the Linux target of the table whose az it holds.
DEB_CPUS = {architecture: target.name for target in RELEASED_LINUX for architecture in target.debian}
LINUX_CPUS = {target.processor: target.name for target in RELEASED_LINUX}
# Each macOS archive's CPU and the oldest macOS that its az is built for.
MACOS_TARGETS = {target.processor: target.deployment_target for target in RELEASED if target.system == "Darwin"}
# What the macOS az may import, from the table of the calls az may make.
MACOS_IMPORTS = ",".join(json.loads((ROOT / "test/binaries/allowed_calls.json").read_text())["macos"]["imports"])
WINDOWS_CPUS = tuple(target.processor for target in RELEASED if target.system == "Windows")


def release_files(version):
    """Every file that dist/ must hold, and nothing else: those of each row of the release (the image and the
    package repositories of its Linux rows), and TARGETS in a release of some rows."""
    wheel = f"az_stand_in-{version}-py3-none-"
    return sorted([
        *(f"az_{version}_{cpu}.deb" for cpu in DEB_CPUS),
        *(f"az-{version}-1.{target.rpm}.rpm" for target in RELEASED_LINUX),
        *(f"az-{version}-Linux-{cpu}.tar.gz" for cpu in LINUX_CPUS),
        *(f"az-{version}-windows-{cpu}.zip" for cpu in WINDOWS_CPUS),
        *(f"az-{version}-windows-{cpu}.msi" for cpu in WINDOWS_CPUS),
        *(f"az-{version}-macOS-{cpu}.tar.gz" for cpu in MACOS_TARGETS),
        *(wheel + ".".join(tags) + ".whl" for target in RELEASED for tags in target.wheel),
        f"az-stand-in-{version}.tgz",
        *(f"az-stand-in-{target.npm['os']}-{target.npm['cpu'][0]}-{version}.tgz" for target in RELEASED),
        *(["rpm", "apt", f"az-{version}-oci.tar"] if RELEASED_LINUX else []),
        *([release.SOME_TARGETS] if len(RELEASED) < len(targets.TARGETS) else []),
        f"az-{version}.cdx.json",
        "SHA256SUMS",
        "SHA256SUMS.asc",
        "release-key.asc",
    ])


def folders(root, *paths):
    """Makes each folder under ROOT with the mode that a package's and a machine's folders have."""
    for path in paths:
        folder = root / path
        folder.mkdir(parents=True, exist_ok=True)
        while folder != root:
            folder.chmod(0o755)
            folder = folder.parent


def write(path, data, mode=0o644):
    path.write_bytes(data if isinstance(data, bytes) else data.encode())
    path.chmod(mode)


def lacks(root, files):
    return [file for file in files if not (root / file).is_file()]


def lacks_lines(path, patterns):
    """The patterns (regular expressions) that match no whole line of the file."""
    lines = path.read_text(encoding="utf-8").splitlines()
    return [pattern for pattern in patterns if not any(re.fullmatch(pattern, line) for line in lines)]


# The notice that an az of the CPU must carry beside its C library's, where its musl holds code of others:
# on arm64 Arm Limited's string functions, on 32-bit Arm the Android Open Source Project's memcpy, under the
# BSD-2-clause license.
CPU_NOTICES = {"linux-aarch64": [r".*2012-2018 Arm Limited\."],
               "linux-arm": [r".*2008 The Android Open Source Project", r".*License: BSD-2-clause"]}


def cpu_notices(target):
    return CPU_NOTICES.get(target, [r".*Rich Felker.*"])


def finds_package(prefix, package_dir, program, work_dir):
    """A project's find_package(az 1.0 REQUIRED) gives the unpacked package's az, and find_package(az 2.0)
    is refused."""
    run("cmake", f"-DPREFIX={prefix}", f"-DPACKAGE_DIR={package_dir}", f"-DPROGRAM={program}",
        f"-DWORK_DIR={work_dir}", "-P", ROOT / "test/consumers/installed_package.cmake")


# The release and its signature.

@pytest.fixture(scope="session")
def downloader_keyring(tmp_path_factory, dist):
    """A keyring of a downloader's, which holds dist/release-key.asc alone."""
    home = tmp_path_factory.mktemp("downloader") / "gnupg"
    home.mkdir(mode=0o700)
    run("gpg", "--homedir", home, "--batch", "--quiet", "--import", dist / "release-key.asc")
    yield home
    subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"], capture_output=True)


@pytest.fixture(params=("signing-keyring", "release-key-alone"))
def keyring(request):
    return request.getfixturevalue({"signing-keyring": "signing_keyring",
                                    "release-key-alone": "downloader_keyring"}[request.param])


def verifies(keyring, signature, signed):
    return subprocess.run(["gpg", "--homedir", keyring, "--batch", "--quiet", "--verify", signature, signed],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)


def test_dist_holds_every_package_and_nothing_else(dist, version):
    assert sorted(path.name for path in dist.iterdir()) == release_files(version)


def test_sha256sums_verify(dist):
    run("sha256sum", "--quiet", "--strict", "-c", "SHA256SUMS", cwd=dist)


def test_sha256sums_list_every_package(dist):
    lines = (dist / "SHA256SUMS").read_text().splitlines()
    assert [line for line in lines if not re.fullmatch(r"[0-9a-f]{64}  \S+", line)] == []
    listed = sorted(line.split("  ", 1)[1] for line in lines)
    unlisted = {"SHA256SUMS", "SHA256SUMS.asc", "release-key.asc"}
    # A folder is a package repository, which its own signatures cover.
    assert listed == sorted(path.name for path in dist.iterdir() if path.name not in unlisted and path.is_file())


def test_signature_verifies(keyring, dist):
    result = verifies(keyring, dist / "SHA256SUMS.asc", dist / "SHA256SUMS")
    assert result.returncode == 0, result.stderr


def test_changed_sha256sums_fail_the_signature(keyring, dist, tmp_path):
    # The first digit of each line is changed to another.
    changed = tmp_path / "SHA256SUMS"
    changed.write_text("".join(("1" if line[0] == "0" else "0") + line[1:]
                               for line in (dist / "SHA256SUMS").read_text().splitlines(keepends=True)))
    assert verifies(keyring, dist / "SHA256SUMS.asc", changed).returncode != 0, \
        "a changed SHA256SUMS passes the signature"


def test_release_key_is_the_signing_key(downloader_keyring, fingerprint):
    records = run("gpg", "--homedir", downloader_keyring, "--batch", "--with-colons", "--list-keys", text=True).stdout
    fingerprints = re.findall(r"^pub:.*\nfpr:+([0-9A-F]+):$", records, re.MULTILINE)
    assert fingerprints == [fingerprint], "dist/release-key.asc is not the signing key alone"


@pytest.mark.parametrize("platform", [tags[-1] for target in RELEASED for tags in target.wheel])
def test_wheel_files_match_their_record(dist, version, platform):
    """Debian's wheel library checks each file it reads against RECORD's hash and refuses a file that RECORD
    leaves out, as installers do."""
    path, = (path for path in dist.glob(f"az_stand_in-{version}-py3-none-*.whl") if platform in path.name)
    with WheelFile(str(path)) as archive:
        names = [info.filename for info in archive.infolist()]
        contents = {name: archive.read(name) for name in names}
    assert names[-1] == f"az_stand_in-{version}.dist-info/RECORD"
    assert contents[f"az_stand_in-{version}.dist-info/NOTICES"]


def test_dist_holds_no_private_key(dist):
    assert [path.name for path in dist.rglob("*") if path.is_file() and b"BEGIN PGP PRIVATE" in path.read_bytes()
            ] == []


# The .debs.

@pytest.fixture(scope="session")
def lintian(dist, version):
    # One run for all: each start loads lintian's whole set of checks.
    return subprocess.run(["lintian", "--fail-on", "error,warning",
                           *(dist / f"az_{version}_{cpu}.deb" for cpu in DEB_CPUS)],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)


@pytest.fixture(scope="session", params=list(DEB_CPUS))
def deb(request, dist, version):
    return dist / f"az_{version}_{request.param}.deb"


@pytest.fixture(scope="session")
def deb_tree(deb, tmp_path_factory):
    root = tmp_path_factory.mktemp(deb.name)
    run("dpkg-deb", "-x", deb, root)
    return root


def deb_target(deb):
    return package_target(deb).name


# The .deb's overrides are those that Debian 12's lintian needs, where a published release is made: an
# override of a field that a later lintian knows (Debian 13's knows Static-Built-Using) goes unused there.
KNOWN_FIELD_OVERRIDE = re.compile(
    r"W: az: mismatched-override unknown-field [A-Za-z-]+ \[usr/share/lintian/overrides/az:[0-9]+\]")


def test_lintian_passes_every_deb(lintian):
    findings = [line for line in lintian.stdout.splitlines() if re.match(r"[EW]: ", line)]
    unexpected = [line for line in findings if not KNOWN_FIELD_OVERRIDE.fullmatch(line)]
    # lintian exits with 2 where it has findings that --fail-on names, with 1 where it cannot check.
    assert lintian.returncode == (2 if findings else 0) and not unexpected, \
        f"lintian exited with {lintian.returncode}:\n{lintian.stdout}"


def test_deb_holds_its_files(deb_tree):
    assert lacks(deb_tree, ["usr/lib/az/bin/az", "usr/lib/az/share/man/man1/az.1.gz",
                            "usr/share/doc/az/copyright", "usr/share/doc/az/changelog.gz"]) == []


def test_deb_leaves_usr_bin_az_to_the_alternatives(deb_tree):
    assert [path for path in ("usr/bin/az", "usr/share/man/man1/az.1.gz")
            if os.path.lexists(deb_tree / path)] == [], "the .deb holds /usr/bin/az or az(1) itself"


def test_deb_az_answers_version(deb, deb_tree, version_output):
    is_program_of(deb_tree / "usr/lib/az/bin/az", deb_target(deb))
    answers_version([deb_tree / "usr/lib/az/bin/az"], version_output, target=package_target(deb))


def test_deb_copyright_names_what_az_links(deb, deb_tree):
    assert lacks_lines(deb_tree / "usr/share/doc/az/copyright", [
        re.escape("Files: modules/az/*"),
        re.escape(" On Debian systems, the complete text of the GNU General Public License version 3 can be found "
                  "in /usr/share/common-licenses/GPL-3."),
        r" musl's start files, from the Debian package .*",
        r" musl's C library, from the Debian package .*",
        *cpu_notices(deb_target(deb)),
    ]) == []


def test_deb_static_built_using_names_musl_and_gcc(deb):
    value = run("dpkg-deb", "-f", deb, "Static-Built-Using", text=True).stdout.rstrip("\n")
    # dpkg-gencontrol writes the relations in name order.
    assert re.fullmatch(r"gcc-[0-9]+(-cross(-ports)?)? \(= [^()]+\), musl \(= [^()]+\)", value), \
        f"Static-Built-Using is {value!r}"


def test_deb_built_with_names_the_package_of_each_tool_that_made_it(deb):
    value = run("dpkg-deb", "-f", deb, "Built-With", text=True).stdout.rstrip("\n")
    wanted = dict.fromkeys(f"{package}:{architecture} (= {version})".replace(":all ", " ")
                           for role, package, architecture, version in build_tools(deb_target(deb)))
    assert value == ", ".join(wanted), f"Built-With is {value!r}"


def test_deb_holds_the_cmake_package(deb_tree):
    assert lacks(deb_tree, ["usr/lib/az/cmake/azConfig.cmake", "usr/lib/az/cmake/azConfigVersion.cmake"]) == []


# find_package runs the package's az, which only this machine's CPU runs without an emulator.
@needs_row("linux-x86_64")
@pytest.mark.parametrize("deb", ["amd64"], indirect=True)
def test_deb_serves_find_package(deb_tree, tmp_path):
    finds_package(deb_tree / "usr", "lib/az/cmake", deb_tree / "usr/lib/az/bin/az", tmp_path / "find-package")


# The .debs installed in throwaway roots.

def other_package(folder, name, program, manual_page, postinst=None):
    """A package that holds /usr/bin/az and az(1) as the cloud command-line tool's may, as files or through
    an alternative of its own name."""
    root = folder / name
    folders(root, "DEBIAN", "usr/bin", "usr/share/man/man1", f"usr/lib/{name}")
    write(root / "DEBIAN/control", f"Package: {name}\nVersion: 1.0\nArchitecture: all\n"
                                   "Maintainer: Someone <someone@example.com>\n"
                                   "Description: another package that offers /usr/bin/az\n")
    write(root / program, f"#!/bin/sh\necho {name}\n", 0o755)
    write(root / manual_page, gzip.compress(b"another az(1)\n", compresslevel=9, mtime=0))
    if postinst:
        write(root / "DEBIAN/postinst", f"#!/bin/sh\nset -e\n{postinst}\n", 0o755)
        write(root / "DEBIAN/prerm",
              f'#!/bin/sh\nset -e\n[ "$1" != remove ] || update-alternatives --remove {name} /{program}\n', 0o755)
    run("dpkg-deb", "--root-owner-group", "--build", root, folder / f"{name}.deb")
    return folder / f"{name}.deb"


@pytest.fixture(scope="session")
def other_az(tmp_path_factory):
    """other-az owns /usr/bin/az and az(1) as files."""
    return other_package(tmp_path_factory.mktemp("other-az"), "other-az", "usr/bin/az",
                         "usr/share/man/man1/az.1.gz")


@pytest.fixture(scope="session")
def alternative_az(tmp_path_factory):
    """alternative-az offers its own /usr/bin/az and az(1) through an alternative of another name."""
    return other_package(tmp_path_factory.mktemp("alternative-az"), "alternative-az",
                         "usr/lib/alternative-az/az", "usr/lib/alternative-az/az.1.gz",
                         '[ "$1" != configure ] || update-alternatives --install /usr/bin/az alternative-az '
                         "/usr/lib/alternative-az/az 20 --slave /usr/share/man/man1/az.1.gz alternative-az.1.gz "
                         "/usr/lib/alternative-az/az.1.gz")


def empty_machine(root, manual_pages):
    """An empty machine for dpkg: its database and the alternatives' folders, with a program of its own, so
    that /usr/bin outlives any package's leaving it, as it does, and with manual pages of its own likewise."""
    folders(root, "var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/alternatives", "etc/alternatives",
            "usr/bin", *(["usr/share/man/man1"] if manual_pages else []))
    write(root / "var/lib/dpkg/status", b"")
    write(root / "usr/bin/sh", b"")
    if manual_pages:
        write(root / "usr/share/man/man1/sh.1.gz", b"")
    return root


@pytest.fixture
def machine(tmp_path):
    """A throwaway root with manual pages."""
    return empty_machine(tmp_path / "root", manual_pages=True)


@pytest.fixture
def machine_without_manual_pages(tmp_path):
    """A throwaway root without manual pages, as container images are."""
    return empty_machine(tmp_path / "root", manual_pages=False)


def dpkg(root, *arguments):
    """dpkg on the throwaway root; maintainer scripts run outside it, with DPKG_ROOT naming it, which
    update-alternatives follows."""
    run("dpkg", f"--root={root}", "--force-script-chrootless", "--log=/dev/null", *arguments)


def install(root, deb):
    dpkg(root, "--force-architecture", "-i", deb)


def maintainer_script(root, script, *arguments):
    run("sh", root / "var/lib/dpkg/info" / script, *arguments, env={**os.environ, "DPKG_ROOT": str(root)})


def link(path):
    return os.readlink(path) if path.is_symlink() else None


def links(root, *paths):
    return {path: link(root / path) for path in paths}


def assert_links_are_az(root):
    """The links of az's alternative lead to its az, and to its manual page where the machine has a folder for
    manual pages."""
    expected = {"usr/bin/az": "/etc/alternatives/az", "etc/alternatives/az": "/usr/lib/az/bin/az"}
    if (root / "usr/share/man/man1").is_dir():
        expected.update({"usr/share/man/man1/az.1.gz": "/etc/alternatives/az.1.gz",
                         "etc/alternatives/az.1.gz": "/usr/lib/az/share/man/man1/az.1.gz"})
    assert links(root, *expected) == expected, "/usr/bin/az or az(1) is not az's"


def assert_holds_other(root, path, text):
    """A file of the root is the other package's own, still a file."""
    file = root / path
    assert file.is_file() and not file.is_symlink(), f"{path} is no longer the other package's file"
    data = file.read_bytes()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    assert text.encode() in data, f"{path} is no longer the other package's"


def test_deb_installs_on_a_machine_without_manual_pages(deb, machine_without_manual_pages):
    root = machine_without_manual_pages
    install(root, deb)
    assert not (root / "usr/share/man/man1").exists(), "the .deb made a folder for manual pages"
    assert_links_are_az(root)


def test_deb_installs_on_a_clean_machine(deb, machine):
    install(machine, deb)
    assert_links_are_az(machine)


def test_deb_survives_a_deconfigure_and_its_abort(deb, machine):
    # A deconfigure for another package, then its abort, leaves az as it was.
    install(machine, deb)
    maintainer_script(machine, "az.prerm", "deconfigure", "in-favour", "other-az", "1.0")
    maintainer_script(machine, "az.postinst", "abort-deconfigure", "in-favour", "other-az", "1.0")
    assert_links_are_az(machine)


def test_deb_removal_takes_its_links(deb, machine):
    install(machine, deb)
    dpkg(machine, "-r", "az")
    assert links(machine, "usr/bin/az", "usr/share/man/man1/az.1.gz") == \
        {"usr/bin/az": None, "usr/share/man/man1/az.1.gz": None}, "/usr/bin/az or az(1) is still a link"
    assert not (machine / "usr/bin/az").exists(), "/usr/bin/az is still there"
    query = subprocess.run(["update-alternatives", "--query", "az"], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL, env={**os.environ, "DPKG_ROOT": str(machine)})
    assert query.returncode != 0, f"the alternative az is still there:\n{query.stdout}"


def test_deb_installs_beside_other_az_and_leaves_it_alone(deb, deb_tree, other_az, machine):
    dpkg(machine, "-i", other_az)
    install(machine, deb)
    assert_holds_other(machine, "usr/bin/az", "other-az")
    assert_holds_other(machine, "usr/share/man/man1/az.1.gz", "another az")
    assert (machine / "usr/lib/az/bin/az").read_bytes() == (deb_tree / "usr/lib/az/bin/az").read_bytes(), \
        "beside other-az, /usr/lib/az/bin/az is not az"


def test_deb_takes_usr_bin_az_once_other_az_is_removed(deb, other_az, machine):
    dpkg(machine, "-i", other_az)
    install(machine, deb)
    dpkg(machine, "-r", "other-az")
    assert_links_are_az(machine)


def test_deb_installs_beside_alternative_az(deb, alternative_az, machine):
    dpkg(machine, "-i", alternative_az)
    install(machine, deb)
    assert links(machine, "usr/bin/az", "usr/share/man/man1/az.1.gz") == {
        "usr/bin/az": "/etc/alternatives/alternative-az",
        "usr/share/man/man1/az.1.gz": "/etc/alternatives/alternative-az.1.gz",
    }, "beside alternative-az, /usr/bin/az or az(1) is no longer alternative-az's"
    program = machine / "usr/lib/az/bin/az"
    assert program.is_file() and os.access(program, os.X_OK), "beside alternative-az, az is not installed"


# The Linux archives.

ARCHIVE_FILES = ["bin/az", "share/man/man1/az.1.gz", "share/doc/az/README.md", "share/doc/az/LICENSE",
                 "share/doc/az/NOTICES"]


def unpack(archive, tmp_path_factory):
    """The archive's top folder, unpacked with tar as a user does."""
    folder = tmp_path_factory.mktemp(archive.name)
    run("tar", "-C", folder, "-xzf", archive)
    return folder / archive.name.removesuffix(".tar.gz")


@pytest.fixture(scope="session", params=[f"Linux-{cpu}" for cpu in LINUX_CPUS])
def archive(request, dist, version):
    return dist / f"az-{version}-{request.param}.tar.gz"


@pytest.fixture(scope="session")
def archive_top(archive, tmp_path_factory):
    return unpack(archive, tmp_path_factory)


def archive_target(archive):
    return package_target(archive).name


def test_archive_holds_its_files(archive_top):
    assert lacks(archive_top, ARCHIVE_FILES) == []


def test_archive_az_answers_version(archive, archive_top, version_output):
    is_program_of(archive_top / "bin/az", archive_target(archive))
    answers_version([archive_top / "bin/az"], version_output, target=package_target(archive))


def test_archive_notices_name_what_az_links(archive, archive_top):
    assert lacks_lines(archive_top / "share/doc/az/NOTICES", [
        re.escape("== musl's start files"),
        re.escape("== musl's C library"),
        *cpu_notices(archive_target(archive)),
    ]) == []


def test_archive_holds_the_cmake_package(archive_top):
    assert lacks(archive_top, ["lib/cmake/az/azConfig.cmake", "lib/cmake/az/azConfigVersion.cmake"]) == []


# find_package runs the package's az, which only this machine's CPU runs without an emulator.
@needs_row("linux-x86_64")
@pytest.mark.parametrize("archive", ["Linux-x86_64"], indirect=True)
def test_archive_serves_find_package(archive_top, tmp_path):
    finds_package(archive_top, "lib/cmake/az", archive_top / "bin/az", tmp_path / "find-package")


# The macOS archives: what macOS's loader checks, the code signature's page hashes, and the az's answer under
# the CPU emulator (Unicorn, which Debian's own Python has); its notices name no code of others.

@pytest.fixture(scope="session", params=list(MACOS_TARGETS))
def macos_cpu(request):
    return request.param


@pytest.fixture(scope="session")
def macos_top(macos_cpu, dist, version, tmp_path_factory):
    return unpack(dist / f"az-{version}-macOS-{macos_cpu}.tar.gz", tmp_path_factory)


def test_macos_archive_holds_its_files(macos_top):
    assert lacks(macos_top, ARCHIVE_FILES) == []


def test_macos_az_is_what_macos_loads(macos_top, macos_cpu):
    run("/usr/bin/python3", "-B", ROOT / "test/emulated/check_macho.py", macos_top / "bin/az", macos_cpu,
        MACOS_TARGETS[macos_cpu], MACOS_IMPORTS)


def test_macos_az_answers_version_under_the_emulator(macos_top, version_output):
    result = subprocess.run(["/usr/bin/python3", "-B", ROOT / "test/emulated/macho_run.py", macos_top / "bin/az",
                             "version"], stdin=subprocess.DEVNULL, capture_output=True)
    assert (result.returncode, result.stdout) == (0, version_output), \
        f"bin/az version exited with {result.returncode} under the emulator:\n" \
        f"{(result.stdout + result.stderr).decode(errors='replace')}"


def test_macos_notices_name_no_code_of_others(macos_top):
    assert lacks_lines(macos_top / "share/doc/az/NOTICES", [r".*No code of others is linked into it.*"]) == []


# The Windows .zip.

@pytest.fixture(scope="session", params=[f"windows-{cpu}" for cpu in WINDOWS_CPUS])
def zip_top(request, dist, version, tmp_path_factory):
    archive = dist / f"az-{version}-{request.param}.zip"
    folder = tmp_path_factory.mktemp(archive.name)
    run("cmake", "-E", "tar", "xf", archive, cwd=folder)
    return folder / archive.name.removesuffix(".zip")


def test_zip_holds_its_files(zip_top):
    assert lacks(zip_top, ["bin/az.exe", "README.md", "LICENSE", "NOTICES"]) == []


def test_zip_notices_name_what_az_links(zip_top):
    assert lacks_lines(zip_top / "NOTICES", [
        re.escape("== MinGW-w64's start-up code"),
        re.escape("== GCC's runtime library (libgcc, crtbegin and crtend)"),
    ]) == []


def test_zip_notices_name_no_debian_path(zip_top):
    assert [line for line in (zip_top / "NOTICES").read_text(encoding="utf-8").splitlines()
            if re.search(r"/usr/share|Debian (GNU/Linux )?systems", line)] == []
