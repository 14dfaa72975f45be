# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""The objects that the linker put into a program, read from its map file.
GNU ld's maps and the Mach-O linkers' maps (ld64's format, which LLD's
Mach-O linker writes too) are understood; any other map (gold's, LLD's ELF
one) is refused by name, since reading it as GNU ld's would leave objects
out."""
import os
import re

from . import tools


class MapError(tools.Failure):
    pass


_MEMBER = re.compile(r"^(\S+\.a)\(([^()]+)\)")
_LOAD = re.compile(r"^LOAD (\S+\.o(?:bj)?)$")
_SECTION_ENDS = ("Discarded input sections", "Memory Configuration", "Allocating common symbols")


def _format(text):
    first = text.lstrip("\n").split("\n", 1)[0]
    if first.startswith("Archive member included to satisfy reference by file (symbol)"):
        return "GNU ld"
    if "\nMemory Configuration\n" in text and "\nLinker script and memory map\n" in text:
        return "GNU ld"
    if first.startswith("Archive member included because of file (symbol)"):
        return "gold"
    if re.match(r"^\s+VMA\s+LMA\s+Size\s+Align\s+Out\s+In\s+Symbol", first):
        return "lld"
    if first.startswith("# Path: ") and "\n# Object files:\n" in text:
        return "Mach-O"
    return None


def _macho_objects(text, own_code):
    """The Mach-O map's input files: its objects and archive members, but
    neither what the linker made itself nor the dynamic libraries, whose
    code stays in the library (a text stub names only their symbols)."""
    listed = text.split("\n# Object files:\n", 1)[1].split("\n# ", 1)[0]
    objects = set()
    for line in listed.split("\n"):
        match = re.match(r"^\[\s*\d+\] (.+)$", line)
        if not match or match[1] == "linker synthesized" or match[1].endswith((".tbd", ".dylib")):
            continue
        path = match[1]
        member = re.match(r"^(.+\.a)\((.+)\)$", path)
        if member:
            if not own_code(member[1]):
                objects.add(f"{os.path.realpath(member[1])}({member[2]})")
        elif not own_code(path):
            objects.add(os.path.realpath(path))
    return sorted(objects)


def linked_objects(map_path, own_code=lambda path: "CMakeFiles/" in path):
    """The real paths of the object files that went in whole (LOAD lines)
    and of the archive members that were pulled in, as "archive(member)",
    sorted; the program's own objects (own_code) left out. A Mach-O
    program may link none: its C library is the system's, loaded at run
    time."""
    with open(map_path, encoding="utf-8", errors="replace") as file:
        text = file.read()
    kind = _format(text)
    if kind == "Mach-O":
        return _macho_objects(text, own_code)
    if kind != "GNU ld":
        raise MapError(f"{map_path} is {'a map of ' + kind if kind else 'in no known map format'}; "
                       "only GNU ld's map tells what was linked")
    objects = set()
    lines = text.split("\n")
    in_members = False
    for line in lines:
        if line.startswith("Archive member included"):
            in_members = True
            continue
        if line.startswith(_SECTION_ENDS):
            in_members = False
        if in_members:
            match = _MEMBER.match(line)
            if match and not own_code(match.group(1)):
                objects.add(f"{os.path.realpath(match.group(1))}({match.group(2)})")
            continue
        match = _LOAD.match(line)
        if match and not own_code(match.group(1)):
            objects.add(os.path.realpath(match.group(1)))
    if not objects:
        raise MapError(f"{map_path} names no object of others, where every program links a C library's")
    return sorted(objects)
