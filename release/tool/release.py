# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Makes the release in dist/ from the package builds (one folder a target,
each built and installed once into its stage/, and the Linux ones packed
as a .deb by CPack): the notices of each build, made once from its linker's
map; the .tar.gz or .zip, the RPM, the wheels, the npm package, the MSI and
the image layer each made of the staged files, with NOTICES beside LICENSE;
the .deb made again from its files so that its bytes follow from them
alone, with the copyright file that names what az links and the source
packages of those in Static-Built-Using; the bill of materials; the
container image of the Linux builds; SHA256SUMS."""
import dataclasses
import hashlib
import os
import pathlib
import re
import shutil
import tempfile

from . import archives
from . import components
from . import linkmap
from . import msi
from . import notices
from . import npm
from . import oci
from . import project
from . import rpm
from . import sbom
from . import targets
from . import tools
from . import wheel

SBOM_NAME = "az-{version}.cdx.json"


class ReleaseError(tools.Failure):
    pass


def _run(command, **options):
    return tools.run(command, ReleaseError, **options)


@dataclasses.dataclass
class Build:
    folder: pathlib.Path
    target: str               # a row of the table of targets: linux-x86_64, windows-x86_64, ...
    linked: list
    notices: bytes            # NOTICES

    @property
    def stage(self):
        """Where the build is installed (cmake --install BUILD --prefix BUILD/stage)."""
        return self.folder / "stage"

    @property
    def debs(self):
        return sorted(self.folder.glob("*.deb"))


def _cpack_setting(folder, name, pattern):
    """A setting of the build's CPackConfig.cmake."""
    match = re.search(rf'^set\({name} "({pattern})"\)$',
                      (folder / "CPackConfig.cmake").read_text(encoding="utf-8"), re.MULTILINE)
    if not match:
        raise ReleaseError(f"{folder}/CPackConfig.cmake names no {name}")
    return match.group(1)


def epoch_of(folder):
    """The time of every file of the release, as CPack was given it."""
    return int(_cpack_setting(pathlib.Path(folder), "CPACK_SOURCE_DATE_EPOCH", "[0-9]+"))


def load_build(folder):
    """The build, with what its map shows linked into az and the notices of that."""
    folder = pathlib.Path(folder)
    link_map = folder / "modules/az/az.map"
    if not link_map.is_file():
        raise ReleaseError(f"{folder} holds no {link_map.relative_to(folder)}: the linker's map names what the "
                           "notices cover")
    target = _cpack_setting(folder, "CPACK_SYSTEM_NAME", '[^"]+').lower()
    if target not in targets.BY_NAME:
        raise ReleaseError(f"{folder} is a build for {target}, which the table of targets ({targets.TABLE.name}) has "
                           "no row for")
    linked = components.resolve(linkmap.linked_objects(link_map))
    if not (folder / "stage").is_dir():
        raise ReleaseError(f"{folder} holds no stage/, the build installed (cmake --install {folder} --prefix "
                           f"{folder}/stage), of which its packages are made")
    return Build(folder, target, linked, notices.notices_text(linked, project.version()).encode("utf-8"))


def staged_files(build):
    """(name below the stage, mode, bytes or None) of every folder and file
    that the build installed, with NOTICES beside LICENSE, in name order;
    the modes are a folder's or a program's 0755 and a file's 0644, as
    the packages hold them whatever the umask of the install."""
    entries = []
    for path in build.stage.rglob("*"):
        name = path.relative_to(build.stage).as_posix()
        if path.is_symlink() or not (path.is_dir() or path.is_file()):
            raise ReleaseError(f"{path} is neither a file nor a folder, which the packages hold alone")
        if path.is_dir():
            entries.append((name, 0o755, None))
        else:
            entries.append((name, 0o755 if path.stat().st_mode & 0o111 else 0o644, path.read_bytes()))
    return with_notices(entries, build.notices)


def archive(build, files, dist, epoch, version):
    """The build's .zip (Windows) or .tar.gz of its staged files, below one
    folder of the archive's name; returns its path."""
    target = targets.BY_NAME[build.target]
    top = f"{project.NAME}-{version}-{target.cpack_system}"
    named = [(f"{top}/{name}", mode, data) for name, mode, data in files]
    if target.system == "Windows":
        path = dist / f"{top}.zip"
        archives.write_zip(path, [entry for entry in named if entry[2] is not None], epoch)
    else:
        path = dist / f"{top}.tar.gz"
        archives.write_tar_gz(path, named, epoch)
    return path


def staged_program(build, files):
    """The az program that the build installed."""
    name = f"bin/{targets.BY_NAME[build.target].program_name}"
    found = [data for entry, mode, data in files if entry == name]
    if not found:
        raise ReleaseError(f"{build.stage} holds no {name}")
    return found[0]


def with_notices(entries, notices_text):
    """The archive's entries with NOTICES beside its LICENSE (the folder of
    the documents: share/doc/az, or the zip's top), in name order."""
    licenses = [(name, mode) for name, mode, data in entries
                if data is not None and name.rsplit("/", 1)[-1] == "LICENSE"]
    if len(licenses) != 1:
        raise ReleaseError(f"the archive holds {len(licenses)} files named LICENSE, where NOTICES goes beside one")
    name, mode = licenses[0]
    notices_name = name[:-len("LICENSE")] + "NOTICES"
    if any(entry[0] == notices_name for entry in entries):
        raise ReleaseError(f"the archive holds {notices_name} already, which the release makes")
    return sorted([*entries, (notices_name, mode, notices_text)], key=lambda entry: entry[0])


def static_built_using(linked):
    """Debian's Static-Built-Using: the source package of each linked component, at its version."""
    sources = dict.fromkeys(f"{item.package.source} (= {item.package.source_version})" for item in linked)
    return ", ".join(sources)


def _installed_size(root):
    """As dpkg-gencontrol counts it: a file's size in KiB, rounded up, and 1 for each other entry."""
    size = 0
    for folder, folders, files in os.walk(root):
        folders[:] = [name for name in folders if not (folder == str(root) and name == "DEBIAN")]
        for name in folders:
            size += 1
        for name in files:
            path = pathlib.Path(folder, name)
            size += (path.stat().st_size + 1023) // 1024 if path.is_file() and not path.is_symlink() else 1
    return size


def _control(text, fields):
    """The control file with each field given set (replaced, or added before Description)."""
    lines = text.rstrip("\n").split("\n")
    for name, value in fields.items():
        line = f"{name}: {value}"
        index = next((i for i, l in enumerate(lines) if l.startswith(name + ":")), None)
        if index is None:
            lines.insert(next(i for i, l in enumerate(lines) if l.startswith("Description:")), line)
        else:
            lines[index] = line
    return "\n".join(lines) + "\n"


def repack_deb(package, destination, epoch, build, architecture):
    with tempfile.TemporaryDirectory() as work:
        root = pathlib.Path(work, "root")
        _run(["dpkg-deb", "-R", package, root])
        # CPack packed az's own copyright file; the .deb's names what is linked into az too, and md5sums its sum.
        copyright_name = "usr/share/doc/az/copyright"
        copyright_data = notices.debian_copyright(build.linked).encode("utf-8")
        md5sums = root / "DEBIAN/md5sums"
        lines = md5sums.read_text(encoding="utf-8").splitlines(keepends=True)
        entry = next((i for i, line in enumerate(lines) if line.rstrip("\n").endswith("  " + copyright_name)), None)
        if entry is None or not (root / copyright_name).is_file():
            raise ReleaseError(f"{package} holds no {copyright_name} with its sum in DEBIAN/md5sums")
        lines[entry] = f"{hashlib.md5(copyright_data).hexdigest()}  {copyright_name}\n"
        md5sums.write_text("".join(lines), encoding="utf-8")
        (root / copyright_name).write_bytes(copyright_data)
        control = root / "DEBIAN/control"
        control.write_text(_control(control.read_text(encoding="utf-8"), {
            "Architecture": architecture, "Installed-Size": str(_installed_size(root)),
            "Static-Built-Using": static_built_using(build.linked)}),
            encoding="utf-8")
        for folder, folders, files in os.walk(root):
            for name in folders + files:
                os.utime(os.path.join(folder, name), (epoch, epoch), follow_symlinks=False)
        os.utime(root, (epoch, epoch))
        _run(["dpkg-deb", "--root-owner-group", "--build", root, destination],
             env={**os.environ, "SOURCE_DATE_EPOCH": str(epoch)})


def deb_names(package, architectures):
    """The .debs that a build's .deb becomes: one for each Debian architecture of its target, its first
    that of CPack's."""
    stem = package.name[:-len(f"_{architectures[0]}.deb")]
    if not package.name.endswith(f"_{architectures[0]}.deb"):
        raise ReleaseError(f"{package.name} is not named for {architectures[0]}, its target's architecture")
    return [(f"{stem}_{architecture}.deb", architecture) for architecture in architectures]


def debs(package, dist, epoch, build):
    """The .debs made of the build's .deb, one for each Debian architecture of its target, in dist."""
    made = []
    for name, architecture in deb_names(package, targets.BY_NAME[build.target].debian):
        repack_deb(package, dist / name, epoch, build, architecture)
        made.append(dist / name)
    return made


def make(dist, build_folders, revision):
    dist = pathlib.Path(dist)
    version = project.version()
    builds = [load_build(folder) for folder in build_folders]
    epoch = epoch_of(builds[0].folder)
    tools.require(["dpkg-deb", "rpmbuild", "dpkg-parsechangelog"], ReleaseError)
    if dist.exists():
        shutil.rmtree(dist)
    dist.mkdir(parents=True)
    programs, windows_files = [], None
    for build in builds:
        files = staged_files(build)
        made = [archive(build, files, dist, epoch, version)]
        for package in build.debs:
            made += debs(package, dist, epoch, build)
        if targets.BY_NAME[build.target].linux:
            made.append(rpm.package(files, build.target, version, epoch, dist))
        if build.target == msi.TARGET:
            windows_files = {name: data for name, mode, data in files if data is not None}
        programs.append(sbom.Program(build.target, staged_program(build, files), build.linked, [p.name for p in made]))
    license_text = (project.ROOT / "LICENSE").read_bytes()
    for build, program in zip(builds, programs):
        notices_text = build.notices
        wheels = [(wheel.file_name(version, tags),
                   wheel.wheel(version, build.target, tags, program.data, license_text, notices_text, epoch))
                  for tags in targets.BY_NAME[build.target].wheel]
        for name, data in (*wheels, (npm.tarball_name(npm.platform_name(build.target), version),
                                     npm.platform_package(version, build.target, program.data, license_text,
                                                          notices_text, epoch))):
            (dist / name).write_bytes(data)
            program.artefacts.append(name)
    msi.add_to_release(dist, version, epoch, programs, windows_files)
    main_package = npm.tarball_name(npm.NAME, version)
    (dist / main_package).write_bytes(npm.main_package(version, license_text, npm.README.encode(), epoch))
    requires = {main_package: [npm.tarball_name(npm.platform_name(b.target), version) for b in builds]}
    artefacts = {path.name: path.read_bytes() for path in sorted(dist.iterdir())}
    document = sbom.document(version, epoch, artefacts, programs, requires)
    (dist / SBOM_NAME.format(version=version)).write_bytes(document)

    platforms = []
    for target in targets.LINUX:
        build = next((b for b in builds if b.target == target.name), None)
        program = next((p for p in programs if p.target == target.name), None)
        if build is None or program is None:
            raise ReleaseError(f"the container image needs the {target.name} build")
        platforms += [oci.Platform(platform["architecture"], platform["variant"], platform["tag"], program.data,
                                   build.notices)
                      for platform in target.oci]
    image = oci.image_archive(platforms, (project.ROOT / "LICENSE").read_bytes(), document, version, epoch,
                              revision)
    (dist / f"az-{version}-oci.tar").write_bytes(image)

    sums = "".join(f"{hashlib.sha256(path.read_bytes()).hexdigest()}  {path.name}\n"
                   for path in sorted(dist.iterdir(), key=lambda p: p.name.encode()))
    (dist / "SHA256SUMS").write_text(sums, encoding="utf-8")
    return sums
