# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The table of targets, targets.json at the sources' root: what each part
of the project knows of each target az is built for. The release, the
commands and the checks read it here; CMake reads it in cmake/targets.cmake.
A row names the presets that build it; which toolchain file builds it is
its presets' (CMakePresets.json), and what the target is, the toolchain
file's, which the checks hold to the row (test/steps/check_targets.cmake)."""
import dataclasses
import json

from . import project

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
# What the checks know of each instruction set: a module for each.
INSTRUCTION_SETS = project.ROOT / "test" / "binaries" / "isa"


def preset_toolchains(path=PRESETS):
    """Each configure preset's toolchain file, from the sources' root, its own or the first that it inherits; ""
    for none."""
    presets = {preset["name"]: preset for preset in json.loads(path.read_text(encoding="utf-8"))["configurePresets"]}

    def toolchain(name):
        preset = presets[name]
        if "toolchainFile" in preset:
            return preset["toolchainFile"].removeprefix("${sourceDir}/")
        inherits = preset.get("inherits", [])
        return next(filter(None, map(toolchain, [inherits] if isinstance(inherits, str) else inherits)), "")

    return {name: toolchain(name) for name in presets}


def macos_wheel(row):
    return [[f"macosx_{row['deployment_target'].replace('.', '_')}_{row['processor']}"]]


def load(path=TABLE, presets=PRESETS):
    rows = json.loads(path.read_text(encoding="utf-8"))
    toolchains = preset_toolchains(presets)
    targets = []
    for name, row in rows.items():
        missing = [key for key in REQUIRED + SYSTEM_REQUIRED.get(row.get("system"), ()) if key not in row]
        if missing:
            raise ValueError(f"{path}: the row {name} names no {', '.join(missing)}")
        unknown = [preset for preset in row["presets"] if preset not in toolchains]
        if unknown:
            raise ValueError(f"{path}: the row {name} names the presets {', '.join(unknown)}, which {presets} has not")
        wheel = macos_wheel(row) if row["system"] == "Darwin" else row["wheel"]
        target = Target(name=name, system=row["system"], processor=row["processor"],
                        toolchain=toolchains[row["presets"][0]],
                        presets=tuple(row["presets"]), packages=tuple(row["packages"]), emulator=row["emulator"],
                        isa=row["isa"], objdump=row["objdump"], musl=row.get("musl", ""),
                        elf=row.get("elf", {}), start_up=tuple(row.get("start_up", ())),
                        debian=tuple(row.get("debian", ())), rpm=row.get("rpm", ""),
                        wheel=tuple(tuple(tags) for tags in wheel), deployment_target=row.get("deployment_target", ""),
                        llvm=row.get("llvm", 0),
                        npm=row["npm"], oci=tuple(row.get("oci", ())))
        if not (INSTRUCTION_SETS / f"{target.isa}.py").is_file():
            raise ValueError(f"{path}: the row {name} is of the instruction set {target.isa}, which the checks do "
                             f"not know: describe it in {INSTRUCTION_SETS.relative_to(project.ROOT)}/{target.isa}.py")
        targets.append(target)
    return targets


TARGETS = load()
BY_NAME = {target.name: target for target in TARGETS}
LINUX = [target for target in TARGETS if target.linux]


def by_elf_machine(machine):
    return next((target for target in LINUX if target.elf["machine"] == machine), None)
