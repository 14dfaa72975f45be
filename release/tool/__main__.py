# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The release tooling's one entry point.
  version                      prints az's version
  epoch BUILD                  prints the release's time, as the package
                               build was given it (seconds since 1970)
  deb-components BUILD         prints the install components of the
                               build's .deb, a line each
  targets FIELD... [--build SYSTEM PROCESSOR TOOLCHAIN]
                               prints the table of targets, a line a row:
                               its FIELDs (name, toolchain, presets,
                               packages, ...), lists joined by commas and
                               an empty one as -; with --build, once the
                               toolchain file of a build of SYSTEM on
                               PROCESSOR is found to be of its row
  notices MAP OUTPUT_DIR       writes NOTICES and the .deb's copyright file
                               for the program linked with MAP, as the
                               release makes them (to read them)
  release DIST BUILD... [--targets TARGET...]
                               makes the release in DIST from the package
                               builds: their notices, packages made again
                               with them, the wheels and npm packages, the
                               MSI, the bill of materials, the container
                               image, SHA256SUMS; of a build of each row
                               of the table, or of the TARGETs alone
  apt-repository REPOSITORY DEB... --key KEY --epoch SECONDS [--previous DIR]
                               makes the signed APT repository of the .debs
                               and of the previous repository's pool,
                               once the previous one is found signed by
                               KEY
  rpm-repository DIST KEY URL --epoch SECONDS [--previous DIR]
                               makes the repository of DIST's RPMs and of
                               the previous repository's packages (once
                               found signed by KEY) in DIST/rpm, signed by
                               KEY of gpg's keyring, for DIST published at
                               URL
  sign FILE --key KEY --public-key OUTPUT
                               writes FILE.asc, FILE's detached signature
                               by KEY of gpg's keyring, and KEY's public
                               half to OUTPUT"""
import argparse
import pathlib
import sys

from . import tools


def fail(what, error):
    """Prints a Failure's message, a line for each of its lines, and returns the exit status of a failure."""
    for line in str(error).splitlines():
        print(f"az: {what}: {line}", file=sys.stderr)
    return 1


# project.json and the table of targets are read, and refused, as the modules load.
try:
    from . import apt
    from . import components
    from . import gpg
    from . import linkmap
    from . import notices
    from . import project
    from . import release
    from . import rpm
    from . import targets
except tools.Failure as error:
    sys.exit(fail("the project's facts cannot be read", error))


def write_notices(arguments):
    linked = components.resolve(linkmap.linked_objects(arguments.map))
    arguments.output_dir.mkdir(parents=True, exist_ok=True)
    (arguments.output_dir / "NOTICES").write_text(notices.notices_text(linked, project.version()), encoding="utf-8")
    (arguments.output_dir / "copyright").write_text(notices.debian_copyright(linked), encoding="utf-8")


def sign(arguments):
    signature = arguments.file.with_name(arguments.file.name + ".asc")
    gpg.sign(arguments.file, arguments.key, signature)
    gpg.export(arguments.key, arguments.public_key, armor=True)
    print(f"{signature}: signed by {arguments.key}, whose public key is {arguments.public_key}")


def print_targets(arguments):
    if arguments.build:
        faults = targets.toolchain_faults(*arguments.build)
        if faults:
            raise targets.TableError("\n".join(faults))
    for target in targets.TARGETS:
        values = [getattr(target, field) for field in arguments.fields]
        print(" ".join(",".join(value) if isinstance(value, tuple) else str(value or "-") for value in values))


def parser():
    result = argparse.ArgumentParser(prog="release", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = result.add_subparsers(dest="command", required=True)
    commands.add_parser("version").set_defaults(run=lambda arguments: print(project.version()),
                                                failure="the version cannot be read")
    command = commands.add_parser("epoch")
    command.add_argument("build", type=pathlib.Path)
    command.set_defaults(run=lambda a: print(release.epoch_of(a.build)), failure="the release's time cannot be read")
    command = commands.add_parser("deb-components")
    command.add_argument("build", type=pathlib.Path)
    command.set_defaults(run=lambda a: print("".join(f"{name}\n" for name in release.deb_components(a.build)),
                                             end=""),
                         failure="the .deb's components cannot be read")
    command = commands.add_parser("targets")
    command.add_argument("fields", nargs="+", choices=["name", "system", "processor", "toolchain", "presets",
                                                        "packages", "llvm", "emulator", "program_name",
                                                        "release_build"])
    command.add_argument("--build", nargs=3, metavar=("SYSTEM", "PROCESSOR", "TOOLCHAIN"),
                         help="a build's CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR and CMAKE_TOOLCHAIN_FILE")
    command.set_defaults(run=print_targets, failure="the table of targets cannot be printed")
    command = commands.add_parser("notices")
    command.add_argument("map", type=pathlib.Path)
    command.add_argument("output_dir", type=pathlib.Path)
    command.set_defaults(run=write_notices, failure="the notices cannot be made")
    command = commands.add_parser("release")
    command.add_argument("dist", type=pathlib.Path)
    command.add_argument("builds", type=pathlib.Path, nargs="+")
    command.add_argument("--revision", default="unknown", help="the commit that the release is made of")
    command.add_argument("--targets", nargs="+", default=(), choices=list(targets.BY_NAME), metavar="TARGET",
                         help="the rows of the table that the release is made for alone (every row without it)")
    command.set_defaults(run=lambda a: print(release.make(a.dist, a.builds, a.revision, a.targets), end=""),
                         failure="the release cannot be made")
    command = commands.add_parser("apt-repository")
    command.add_argument("repository", type=pathlib.Path)
    command.add_argument("debs", type=pathlib.Path, nargs="+")
    command.add_argument("--key", required=True, help="the signing key, as gpg names it")
    command.add_argument("--epoch", type=int, required=True, help="the release's time, the date of Release")
    command.add_argument("--previous", type=pathlib.Path, help="the repository of the last release")
    command.set_defaults(run=lambda a: print(apt.publish(a.repository, a.debs, a.key, a.epoch, a.previous)),
                         failure="the APT repository cannot be made")
    command = commands.add_parser("rpm-repository")
    command.add_argument("dist", type=pathlib.Path)
    command.add_argument("key")
    command.add_argument("url")
    command.add_argument("--epoch", type=int, required=True, help="the release's time, the date of the metadata")
    command.add_argument("--previous", type=pathlib.Path, help="a copy of the repository of the last release")
    command.set_defaults(run=lambda a: print(rpm.repository(a.dist, a.key, a.url, a.epoch, a.previous)),
                         failure="the RPM repository cannot be made")
    command = commands.add_parser("sign")
    command.add_argument("file", type=pathlib.Path)
    command.add_argument("--key", required=True, help="the signing key, as gpg names it")
    command.add_argument("--public-key", type=pathlib.Path, required=True, help="where the key's public half goes")
    command.set_defaults(run=sign, failure="the signature cannot be made")
    return result


def main(argv=None):
    arguments = parser().parse_args(argv)
    try:
        arguments.run(arguments)
    # A Failure says what cannot be made and why, an OSError which file and why: each in one line.
    except (tools.Failure, OSError) as error:
        return fail(arguments.failure, error)
    return 0


sys.exit(main())
