# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Makes the release in dist/ from the package builds (one folder a target,
each built and installed once into its stage/: the plain install, and for
Linux the .deb's own components beside it): the notices of each build,
made once from its linker's map; every package made once of the staged
files' bytes: the .tar.gz or .zip, the RPM, the wheels, the npm package,
the MSI and the image layer with NOTICES beside LICENSE, and the .debs with
the copyright file that names what az links and the source packages of
those in Static-Built-Using, and the packages of the tools that made it in
Built-With; the bill of materials; the container image of
the Linux builds; SHA256SUMS."""
import dataclasses
import hashlib
import json
import os
import pathlib
import shutil
import tempfile

from . import archives
from . import components
from . import debian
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

SBOM_NAME = project.NAME + "-{version}.cdx.json"
BUILD_FACTS = "release-build.json"
DEBIAN = project.ROOT / "release/debian"
# Debian's maintainer scripts and triggers of the .deb, which offer /usr/bin/az and az(1) through the alternatives.
MAINTAINER_SCRIPTS = ("postinst", "prerm", "triggers")
DEB_COPYRIGHT = "share/doc/az/copyright"


class ReleaseError(tools.Failure):
    pass


def _run(command, **options):
    return tools.run(command, ReleaseError, **options)


@dataclasses.dataclass
class Build:
    folder: pathlib.Path
    target: str               # a row of the table of targets: linux-x86_64, windows-x86_64, ...
    system_name: str          # the system in its packages' names: Linux-x86_64, windows-x86_64, ...
    linked: list
    notices: bytes            # NOTICES
    # What made it (C compiler, C++ compiler, linker, C library) -> its debian.Package.
    tools: dict = dataclasses.field(default_factory=dict)

    @property
    def stage(self):
        """Where the build is installed (cmake --install BUILD --prefix BUILD/stage), with the .deb's own
        components beside the plain install."""
        return self.folder / "stage"


def _build_facts(folder):
    """What CMake writes of the build for the release: its row of the table of targets, the system in its
    packages' names, the install components of its .deb, its time and the files of the tools that made it."""
    path = pathlib.Path(folder, BUILD_FACTS)
    if not path.is_file():
        raise ReleaseError(f"{folder} holds no {BUILD_FACTS}, which CMake writes in a build of az")
    facts = json.loads(path.read_text(encoding="utf-8"))
    if not all(isinstance(facts.get(key), str) for key in ("target", "system_name")) or \
            not isinstance(facts.get("epoch"), int) or not isinstance(facts.get("deb_components"), list) or \
            not isinstance(facts.get("tools"), dict):
        raise ReleaseError(f"{path} names no target, system_name, deb_components, epoch and tools")
    return facts


def deb_components(folder):
    """The install components of the build's .deb, each installed into its stage by itself."""
    return _build_facts(folder)["deb_components"]


def epoch_of(folder):
    """The time of every file of the release, as the build was given it (SOURCE_DATE_EPOCH, or the last
    commit's)."""
    return _build_facts(folder)["epoch"]


def load_build(folder):
    """The build, with what its map shows linked into az and the notices of that."""
    folder = pathlib.Path(folder)
    link_map = folder / "modules/az/az.map"
    if not link_map.is_file():
        raise ReleaseError(f"{folder} holds no {link_map.relative_to(folder)}: the linker's map names what the "
                           "notices cover")
    facts = _build_facts(folder)
    target = facts["target"]
    if target not in targets.BY_NAME:
        raise ReleaseError(f"{folder} is a build for a system that the table of targets ({targets.TABLE.name}) has "
                           "no row for")
    linked = components.resolve(linkmap.linked_objects(link_map))
    if not (folder / "stage").is_dir():
        raise ReleaseError(f"{folder} holds no stage/, the build installed (cmake --install {folder} --prefix "
                           f"{folder}/stage), of which its packages are made")
    return Build(folder, target, facts["system_name"], linked,
                 notices.notices_text(linked, project.version()).encode("utf-8"), tools_of(facts["tools"]))


def tools_of(paths):
    """Each tool's Debian package, from the package database: that of the file that its path leads to (the
    compilers are reached through the alternatives' links)."""
    files = {role: os.path.realpath(path) for role, path in paths.items()}
    packages = debian.packages_of(files.values())
    return {role: packages[path] for role, path in files.items()}


def _installed(build, manifests):
    """(name below the stage, mode, bytes or None) of the files that the
    install manifests name (cmake --install writes one for each install)
    and of their folders, in name order; the modes are a folder's or a
    program's 0755 and a file's 0644, as the packages hold them whatever
    the umask of the install."""
    files = {}
    stage = pathlib.Path(os.path.abspath(build.stage))    # as the manifests name it
    for manifest in manifests:
        for line in manifest.read_text(encoding="utf-8").splitlines():
            path = pathlib.Path(line)
            if not path.is_relative_to(stage) or path.is_symlink() or not path.is_file():
                raise ReleaseError(f"{manifest} names {line}, which is no file of {stage}")
            files[path.relative_to(stage).as_posix()] = path
    if not files:
        raise ReleaseError(f"{build.folder} holds no install manifest of {build.stage}")
    folders = {parent.as_posix() for name in files for parent in pathlib.PurePosixPath(name).parents} - {"."}
    return sorted([(name, 0o755, None) for name in folders] +
                  [(name, 0o755 if path.stat().st_mode & 0o111 else 0o644, path.read_bytes())
                   for name, path in files.items()], key=lambda entry: entry[0])


def staged_files(build):
    """The plain install's folders and files, with NOTICES beside LICENSE:
    what the archive, the RPM and the MSI hold."""
    return with_notices(_installed(build, [build.folder / "install_manifest.txt"]), build.notices)


def debian_files(build):
    """The .deb's folders and files below /usr: its own components' install,
    with the copyright file that names what az links in place of az's own."""
    entries = _installed(build, [build.folder / f"install_manifest_{component}.txt"
                                 for component in deb_components(build.folder)])
    if not any(name == DEB_COPYRIGHT for name, mode, data in entries):
        raise ReleaseError(f"{build.stage} holds no {DEB_COPYRIGHT} of the .deb's components")
    copyright_text = notices.debian_copyright(build.linked).encode("utf-8")
    return [(name, mode, copyright_text if name == DEB_COPYRIGHT else data) for name, mode, data in entries]


def archive(build, files, dist, epoch, version):
    """The build's .zip (Windows) or .tar.gz of its staged files, below one
    folder of the archive's name; returns its path."""
    top = f"{project.NAME}-{version}-{build.system_name}"
    named = [(f"{top}/{name}", mode, data) for name, mode, data in files]
    if targets.BY_NAME[build.target].system == "Windows":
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


def staged_license(files):
    """The LICENSE of the staged files, which with_notices has found alone."""
    return next(data for name, mode, data in files if data is not None and name.rsplit("/", 1)[-1] == "LICENSE")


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


def built_with(tools):
    """The .deb's Built-With: the package of each tool that made it, at its version, the architecture of the
    package named where it has one."""
    names = dict.fromkeys(f"{package.name}{'' if package.architecture == 'all' else ':' + package.architecture} "
                          f"(= {package.version})" for package in tools.values())
    return ", ".join(names)


def deb_name(version, architecture):
    return f"{project.NAME}_{version}_{architecture}.deb"


def _control(build):
    """What dpkg-gencontrol makes the .deb's control file of: its source and
    binary paragraphs, with the project's facts."""
    description = "\n".join(f" {line}" for line in project.LONG_DESCRIPTION.split("\n"))
    return f"""\
Source: {project.NAME}
Maintainer: {project.AUTHORS} <{project.CONTACT}>
Section: devel
Priority: optional

Package: {project.NAME}
Architecture: any
Static-Built-Using: {static_built_using(build.linked)}
XB-Built-With: {built_with(build.tools)}
Description: {project.SUMMARY}
{description}
"""


def make_deb(build, files, destination, epoch, version, architecture):
    """Makes the .deb of the files (below /usr) for the Debian architecture:
    dpkg-gencontrol writes its control file, with Installed-Size, and
    dpkg-deb packs it, every time the release's; returns its path."""
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        root = work / "root"
        for name, mode, data in [("usr", 0o755, None), *((f"usr/{name}", mode, data) for name, mode, data in files)]:
            path = root / name
            if data is None:
                path.mkdir(parents=True)
            else:
                path.write_bytes(data)
            path.chmod(mode)
        (work / "control").write_text(_control(build), encoding="utf-8")
        # Installed-Size counts what dpkg installs: the tree before DEBIAN/ is made.
        fields = _run(["dpkg-gencontrol", f"-c{work / 'control'}", f"-l{DEBIAN / 'changelog'}", f"-P{root}",
                       f"-f{work / 'files'}", f"-T{work / 'substvars'}", f"-v{version}",
                       f"-DArchitecture={architecture}", "-O"])
        control = root / "DEBIAN"
        control.mkdir()
        (control / "control").write_bytes(fields)
        # dpkg-deb writes no md5sums: the sums of the files, in name order, as dpkg lists them.
        (control / "md5sums").write_text("".join(f"{hashlib.md5(data).hexdigest()}  usr/{name}\n"
                                                 for name, mode, data in files if data is not None), encoding="utf-8")
        for script in MAINTAINER_SCRIPTS:
            shutil.copyfile(DEBIAN / script, control / script)
        for path in control.iterdir():
            path.chmod(0o755 if path.name in ("postinst", "prerm") else 0o644)
        for path in [root, *root.rglob("*")]:
            os.utime(path, (epoch, epoch), follow_symlinks=False)
        _run(["dpkg-deb", "--root-owner-group", "--build", root, destination],
             env={**os.environ, "SOURCE_DATE_EPOCH": str(epoch)})
    return destination


# Names the rows of a release made for some rows of the table alone, a line each; a whole release has none.
SOME_TARGETS = "TARGETS"


def make(dist, build_folders, revision, some=()):
    """The release of a build of each row of the table, or, with SOME, of those rows alone, which it names in
    SOME_TARGETS: no MSI without the Windows build, and an image of the Linux builds given, if any."""
    dist = pathlib.Path(dist)
    version = project.version()
    builds = [load_build(folder) for folder in build_folders]
    every = [target.name for target in targets.TARGETS]
    some = [] if sorted(some) == sorted(every) else list(some)
    wanted = some or every
    given = [build.target for build in builds]
    if sorted(given) != sorted(wanted):
        raise ReleaseError(f"the release is made of a build of each of {', '.join(wanted)}; it is given builds of "
                           f"{', '.join(given)}")
    epoch = epoch_of(builds[0].folder)
    tools.require(["dpkg-deb", "dpkg-gencontrol", "rpmbuild"], ReleaseError)
    if dist.exists():
        shutil.rmtree(dist)
    dist.mkdir(parents=True)
    programs, licenses, windows_files = [], {}, None
    for build in builds:
        files = staged_files(build)
        licenses[build.target] = staged_license(files)
        made = [archive(build, files, dist, epoch, version)]
        if targets.BY_NAME[build.target].linux:
            deb_files = debian_files(build)
            made += [make_deb(build, deb_files, dist / deb_name(version, architecture), epoch, version, architecture)
                     for architecture in targets.BY_NAME[build.target].debian]
            made.append(rpm.package(files, build.target, version, epoch, dist))
        if build.target == msi.TARGET:
            windows_files = {name: data for name, mode, data in files if data is not None}
        programs.append(sbom.Program(build.target, staged_program(build, files), build.linked, [p.name for p in made],
                                     build.tools))
    for build, program in zip(builds, programs):
        license_text = licenses[build.target]
        made = [wheel.write(dist, version, build.target, tags, program.data, license_text, build.notices, epoch)
                for tags in targets.BY_NAME[build.target].wheel]
        made.append(dist / npm.tarball_name(npm.platform_name(build.target), version))
        made[-1].write_bytes(npm.platform_package(version, build.target, program.data, license_text, build.notices,
                                                  epoch))
        program.artefacts += [path.name for path in made]
    if msi.TARGET in given:
        msi.add_to_release(dist, version, epoch, programs, windows_files)
    main_package = npm.tarball_name(npm.NAME, version)
    (dist / main_package).write_bytes(npm.main_package(version, licenses[builds[0].target], npm.README.encode(),
                                                       epoch))
    requires = {main_package: [npm.tarball_name(npm.platform_name(b.target), version) for b in builds]}
    artefacts = {path.name: path.read_bytes() for path in sorted(dist.iterdir())}
    document = sbom.document(version, epoch, artefacts, programs, requires)
    (dist / SBOM_NAME.format(version=version)).write_bytes(document)

    platforms = []
    linux = [target for target in targets.LINUX if target.name in given]
    for target in linux:
        build = next(b for b in builds if b.target == target.name)
        program = next(p for p in programs if p.target == target.name)
        platforms += [oci.Platform(platform["architecture"], platform["variant"], platform["tag"], program.data,
                                   build.notices)
                      for platform in target.oci]
    if linux:
        image = oci.image_archive(platforms, licenses[linux[0].name], document, version, epoch, revision)
        (dist / f"{project.NAME}-{version}-oci.tar").write_bytes(image)
    if some:
        (dist / SOME_TARGETS).write_text("".join(f"{name}\n" for name in wanted), encoding="utf-8")

    sums = "".join(f"{hashlib.sha256(path.read_bytes()).hexdigest()}  {path.name}\n"
                   for path in sorted(dist.iterdir(), key=lambda p: p.name.encode()))
    (dist / "SHA256SUMS").write_text(sums, encoding="utf-8")
    return sums
