# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The table of targets, targets.json at the sources' root: what each part
of the project knows of each target az is built for. The release, the
commands and the checks read it here; CMake reads it in cmake/targets.cmake.
A row names the presets that build it; which toolchain file builds it is
its presets' (CMakePresets.json), and what the target is, the toolchain
file's. The table is loaded once it is found to agree with the presets
and the files that they name, and each fault is refused in a line that
names it; test/steps/check_targets.cmake runs the same check for CMake,
with the toolchain file of a build held to its row (toolchain_faults)."""
import dataclasses
import json
import os
import pathlib

from . import project
from . import tools

TABLE = project.ROOT / "targets.json"
PRESETS = project.ROOT / "CMakePresets.json"


@dataclasses.dataclass(frozen=True)
class Target:
    name: str                 # the release's name, linux-x86_64: its packages' system name in lower case
    system: str               # CMAKE_SYSTEM_NAME
    processor: str            # CMAKE_SYSTEM_PROCESSOR
    toolchain: str            # its presets' toolchain file, from the sources' root; "" for this machine's compiler
    presets: tuple            # the presets that build it; the first one's az is the release's
    packages: tuple           # the Debian packages that build it
    emulator: str             # what runs it here: "" natively, qemu-CPU-static, wine or unicorn
    isa: str                  # its instruction set, whose module holds what the checks know of it
    objdump: str              # the file format that its toolchain's objdump names its objects by
    musl: str                 # Linux: Debian's folder of its musl, /usr/lib/MUSL
    elf: dict                 # Linux: the ELF machine and the page alignment of its LOAD segments
    start_up: tuple           # Linux: the system calls of musl's start-up, before main
    debian: tuple             # Linux: its .debs' architectures
    rpm: str                  # Linux: rpm's name of its CPU
    wheel: tuple              # its wheels, each a tuple of platform tags
    deployment_target: str    # macOS: the oldest macOS that runs it (CMAKE_OSX_DEPLOYMENT_TARGET)
    llvm: int                 # macOS: the oldest LLVM that builds it, {llvm} in its packages' names; 0 for none
    npm: dict                 # npm's os and cpus
    oci: tuple                # Linux: its image's platforms: architecture, variant and Docker's tag

    @property
    def linux(self):
        return self.system == "Linux"

    @property
    def program_name(self):
        return "az.exe" if self.system == "Windows" else "az"

    @property
    def release_build(self):
        """The release's build of it (scripts/package.sh), from the sources' root."""
        return f"build/package-{self.name}"


# What every row names, and what a row of each system names besides. A macOS
# row's wheel is tagged for its deployment target: pip's tag names the oldest
# macOS that the wheel runs on.
REQUIRED = ("system", "processor", "presets", "packages", "emulator", "isa", "objdump", "npm")
SYSTEM_REQUIRED = {"Linux": ("musl", "elf", "start_up", "debian", "rpm", "oci", "wheel"), "Windows": ("wheel",),
                   "Darwin": ("deployment_target", "llvm")}
# A row is named SYSTEM-PROCESSOR, for the system in its packages' names (CPACK_SYSTEM_NAME of
# cmake/packaging.cmake) in lower case: linux-i686, windows-x86_64, macos-arm64.
SYSTEM_NAMES = {"Linux": "linux", "Windows": "windows", "Darwin": "macos"}
# What a toolchain file sets, the target's description, which a preset leaves to it.
TOOLCHAIN_SETTINGS = ("CMAKE_TOOLCHAIN_FILE", "CMAKE_SYSTEM_NAME", "CMAKE_SYSTEM_PROCESSOR", "CMAKE_OSX_ARCHITECTURES",
                      "CMAKE_OSX_DEPLOYMENT_TARGET", "CMAKE_OSX_SYSROOT", "CMAKE_C_COMPILER_TARGET",
                      "CMAKE_CXX_COMPILER_TARGET")
# What the checks know of each instruction set: a module for each.
INSTRUCTION_SETS = pathlib.Path("test/binaries/isa")


class TableError(tools.Failure):
    """What is wrong with the table of targets and the presets: a fault a line, each naming its file."""


def _object(pairs):
    """A JSON object, whose keys are each named once: json would keep the last of two alike."""
    keys = [key for key, _ in pairs]
    twice = sorted({key for key in keys if keys.count(key) > 1})
    if twice:
        raise TableError(f"{', '.join(twice)} named twice")
    return dict(pairs)


def _read(path):
    try:
        return json.loads(path.read_text(encoding="utf-8"), object_pairs_hook=_object)
    except (OSError, ValueError, TableError) as error:
        raise TableError(f"{path.name}: {error}") from None


def preset_toolchains(presets):
    """Each configure preset's toolchain file, from the sources' root, as CMake takes it: its own, or that of
    the first preset it inherits that has one; "" for none. Also the faults of an inheritance."""
    faults = []
    resolved = {}

    def toolchain(name, path):
        if name in path:
            cycle = path[path.index(name):]
            faults.append(f"the preset {name} inherits itself" if len(cycle) == 1 else
                          f"the presets {', '.join(cycle)} inherit one another")
            return None
        if name not in resolved:
            preset = presets[name]
            own = preset.get("toolchainFile")
            if own is None:
                inherits = preset.get("inherits", [])
                for parent in [inherits] if isinstance(inherits, str) else inherits:
                    if parent not in presets:
                        faults.append(f"the preset {name} inherits {parent}, which it has not")
                    elif (own := toolchain(parent, path + [name])) is not None:
                        break
            resolved[name] = own
        return resolved[name]

    toolchains = {name: (toolchain(name, []) or "").removeprefix("${sourceDir}/") for name in presets}
    return toolchains, list(dict.fromkeys(faults))


def preset_faults(rows, presets, toolchains, root):
    """What the presets and the rows' names of them say against one another: each preset that a row names is a
    configure preset, each configure preset that is not hidden is one row's, the presets of a row take one
    toolchain file, which exists and is no other row's, and no preset sets what a toolchain file sets."""
    faults = []
    for name, preset in presets.items():
        faults += [f"{PRESETS.name}: the preset {name} sets {setting}, which its toolchain file sets: a preset "
                   f"names a toolchain file (toolchainFile), which says what the target is"
                   for setting in TOOLCHAIN_SETTINGS if setting in preset.get("cacheVariables", {})]
    shown = [name for name, preset in presets.items() if preset.get("hidden") is not True]
    naming = {}
    taking = {}
    for row, facts in rows.items():
        if "toolchain" in facts:
            faults.append(f"{TABLE.name}: the row {row} names a toolchain file, which is its presets' to name")
        named = facts.get("presets") or []
        if not named:
            faults.append(f"{TABLE.name}: the row {row} names no preset")
            continue
        for preset in named:
            if preset in naming:
                faults.append(f"{TABLE.name}: the preset {preset} is named by two rows, {naming[preset]} and {row}")
            naming.setdefault(preset, row)
        unknown = [preset for preset in named if preset not in shown]
        if unknown:
            faults.append(f"{TABLE.name}: the row {row} names the presets {', '.join(unknown)}, which "
                          f"{PRESETS.name} has not")
            continue
        toolchain = toolchains[named[0]]
        other = next((preset for preset in named if toolchains[preset] != toolchain), None)
        if other:
            faults.append(f'{PRESETS.name}: the presets of the row {row} take two toolchain files: {named[0]} takes '
                          f'"{toolchain}", {other} "{toolchains[other]}"')
            continue
        if toolchain and not (root / toolchain).is_file():
            faults.append(f"{PRESETS.name}: the presets of the row {row} take the toolchain file {toolchain}, "
                          f"which does not exist")
        if toolchain in taking:
            faults.append(f'{PRESETS.name}: the presets of the rows {taking[toolchain]} and {row} take one toolchain '
                          f'file, "{toolchain}", which describes one target')
        taking.setdefault(toolchain, row)
    faults += [f"{PRESETS.name}: the preset {preset} is named by no row of {TABLE.name}"
               for preset in shown if preset not in naming]
    return faults


def shared_faults(targets):
    """Two rows that share what names one build, one package or one image platform: each would be made over the
    other's, or taken for it. A line for each two rows and kind of name."""
    kinds = {
        ("system and processor", "systems and processors"): lambda t: [f"{t.system} on {t.processor}"],
        ("Debian architecture", "Debian architectures"): lambda t: t.debian,
        ("RPM architecture", "RPM architectures"): lambda t: [t.rpm] if t.rpm else [],
        ("npm os and cpu", "npm oses and cpus"): lambda t: [f"{t.npm['os']} {cpu}" for cpu in t.npm["cpu"]],
        ("wheel tag", "wheel tags"): lambda t: [tag for tags in t.wheel for tag in tags],
        ("image platform", "image platforms"):
            lambda t: ["/".join(filter(None, ("linux", p["architecture"], p["variant"]))) for p in t.oci],
        ("image tag", "image tags"): lambda t: [platform["tag"] for platform in t.oci],
    }
    faults = []
    for (kind, kinds_of), values in kinds.items():
        def what(names):
            return f"{kind} {names[0]}" if len(names) == 1 else f"{kinds_of} {', '.join(names)}"
        holders = {}
        shared = {}
        for target in targets:
            named = values(target)
            twice = [value for value in dict.fromkeys(named) if named.count(value) > 1]
            if twice:
                faults.append(f"{TABLE.name}: the row {target.name} names the {what(twice)} twice")
            for value in dict.fromkeys(named):
                if value in holders:
                    shared.setdefault((holders[value], target.name), []).append(value)
                holders.setdefault(value, target.name)
        faults += [f"{TABLE.name}: the rows {first} and {second} share the {what(names)}"
                   for (first, second), names in shared.items()]
    return faults


# The JSON kind of each fact of a row.
KINDS = {"system": str, "processor": str, "presets": list, "packages": list, "emulator": str, "isa": str,
         "objdump": str, "npm": dict, "musl": str, "elf": dict, "start_up": list, "debian": list, "rpm": str,
         "oci": list, "wheel": list, "deployment_target": str, "llvm": int}
KIND_NAMES = {str: "a string", list: "a list", dict: "an object", int: "a number", float: "a number",
              bool: "a boolean", type(None): "null"}


def shape_faults(name, row):
    """A row that is an object naming each fact that its system needs, each of its kind, or what it lacks."""
    if not isinstance(row, dict):
        return [f"{TABLE.name}: the row {name} is {KIND_NAMES[type(row)]}, not an object"]
    missing = [key for key in REQUIRED + SYSTEM_REQUIRED.get(row.get("system"), ()) if key not in row]
    if missing:
        return [f"{TABLE.name}: the row {name} names no {', '.join(missing)}"]
    return [f"{TABLE.name}: the row {name} names its {key} as {KIND_NAMES[type(value)]}, not as "
            f"{KIND_NAMES[KINDS[key]]}"
            for key, value in row.items() if key in KINDS and not isinstance(value, KINDS[key])]


def row_faults(name, row, root):
    faults = []
    if row["system"] not in SYSTEM_NAMES:
        faults.append(f"{TABLE.name}: the row {name} is of the system {row['system']}, which the release does not "
                      f"package: one of {', '.join(SYSTEM_NAMES)}")
    elif name != f"{SYSTEM_NAMES[row['system']]}-{row['processor']}":
        faults.append(f"{TABLE.name}: the row {name} is of {row['system']} on {row['processor']}: name it "
                      f"{SYSTEM_NAMES[row['system']]}-{row['processor']}")
    if not (root / INSTRUCTION_SETS / f"{row['isa']}.py").is_file():
        faults.append(f"{TABLE.name}: the row {name} is of the instruction set {row['isa']}, which the checks do not "
                      f"know: describe it in {INSTRUCTION_SETS}/{row['isa']}.py")
    return faults


def macos_wheel(row):
    return [[f"macosx_{row['deployment_target'].replace('.', '_')}_{row['processor']}"]]


def target_of(name, row, toolchains):
    wheel = macos_wheel(row) if row["system"] == "Darwin" else row["wheel"]
    return Target(name=name, system=row["system"], processor=row["processor"],
                  toolchain=toolchains.get((row["presets"] or [""])[0], ""),
                  presets=tuple(row["presets"]), packages=tuple(row["packages"]), emulator=row["emulator"],
                  isa=row["isa"], objdump=row["objdump"], musl=row.get("musl", ""),
                  elf=row.get("elf", {}), start_up=tuple(row.get("start_up", ())),
                  debian=tuple(row.get("debian", ())), rpm=row.get("rpm", ""),
                  wheel=tuple(tuple(tags) for tags in wheel), deployment_target=row.get("deployment_target", ""),
                  llvm=row.get("llvm", 0),
                  npm=row["npm"], oci=tuple(row.get("oci", ())))


def load(root=project.ROOT):
    """The rows of ROOT's table of targets, once the table and the presets are found to agree; else a TableError
    that names every fault."""
    rows = _read(root / TABLE.name)
    presets_json = _read(root / PRESETS.name)
    try:
        faults = [fault for name, row in rows.items() for fault in shape_faults(name, row)]
        rows = {name: row for name, row in rows.items() if not shape_faults(name, row)}
        presets = {preset["name"]: preset for preset in presets_json["configurePresets"]}
        toolchains, preset_inheritance = preset_toolchains(presets)
        faults += [f"{PRESETS.name}: {fault}" for fault in preset_inheritance]
        faults += preset_faults(rows, presets, toolchains, root)
        targets = []
        for name, row in rows.items():
            faults += row_faults(name, row, root)
            targets.append(target_of(name, row, toolchains))
        faults += shared_faults(targets)
    # A value of another JSON type than the table's or CMake's: a list for a string, a string for an object, ...
    except (KeyError, TypeError, AttributeError) as error:
        raise TableError(f"{TABLE.name} or {PRESETS.name}: a value of the wrong kind, at {error}") from None
    if faults:
        raise TableError("\n".join(faults))
    return targets


def toolchain_faults(system, processor, toolchain):
    """A build of SYSTEM on PROCESSOR with TOOLCHAIN, a toolchain file, is one of the row whose presets take that
    toolchain file, if one's do."""
    relative = os.path.relpath(pathlib.Path(toolchain).resolve(), project.ROOT.resolve()) if toolchain else ""
    return [f"{TABLE.name}: the toolchain file {relative} of the row {target.name}, which is of {target.system} on "
            f"{target.processor}, builds for {system} on {processor}"
            for target in TARGETS if relative and target.toolchain == relative
            and (target.system, target.processor) != (system, processor)]


TARGETS = load()
BY_NAME = {target.name: target for target in TARGETS}
LINUX = [target for target in TARGETS if target.linux]


def of(system, processor):
    """The row of SYSTEM on PROCESSOR, which no other row is of, or None."""
    return next((target for target in TARGETS if (target.system, target.processor) == (system, processor)), None)
