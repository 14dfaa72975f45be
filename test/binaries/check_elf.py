# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Fails unless the program is a static ELF executable (no program
interpreter, no dynamic segment) whose header names the ELF machine MACHINE
(a number: 62 for x86-64, 183 for arm64), and every LOAD segment is aligned
to ALIGN bytes.
Usage: check_elf.py PROGRAM MACHINE ALIGN
"""
import sys

from elftools.common.exceptions import ELFError
from elftools.elf.elffile import ELFFile
from elftools.elf.enums import ENUM_E_MACHINE


def check(program, machine, align):
    try:
        with open(program, "rb") as file:
            elf = ELFFile(file)
            kind = elf.header.e_type
            # pyelftools names the machines it knows and gives the number of any other.
            named = elf.header.e_machine
            segments = [(segment["p_type"], segment["p_align"]) for segment in elf.iter_segments()]
    except ELFError as error:
        return f"{program} is no ELF file: {error}"
    number = ENUM_E_MACHINE.get(named, named)
    if kind != "ET_EXEC" or number != machine:
        return f"{program} is not an executable for ELF machine {machine} (it is an {kind} of {named}, {number})"
    linking = [segment for segment, _ in segments if segment in ("PT_INTERP", "PT_DYNAMIC")]
    if linking:
        return f"{program} is linked dynamically: it has {' and '.join(linking)}"
    loads = [alignment for segment, alignment in segments if segment == "PT_LOAD"]
    if not loads:
        return f"{program} has no LOAD segment"
    for alignment in loads:
        if alignment != align:
            return f"a LOAD segment of {program} is aligned to {alignment} bytes, not {align}"
    print(f"{program}: static executable for ELF machine {machine}, its {len(loads)} LOAD segments aligned to {align} bytes")
    return None


if __name__ == "__main__":
    if len(sys.argv) != 4 or not sys.argv[2].isdigit() or not sys.argv[3].isdigit():
        sys.exit(__doc__)
    sys.exit(check(sys.argv[1], int(sys.argv[2]), int(sys.argv[3])))
