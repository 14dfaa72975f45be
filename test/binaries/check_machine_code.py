# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Fails unless the machine code of az's own object files, as the
toolchain's objdump disassembles it with its relocations, can reach
nothing beyond its command line by itself: no system call, no segment or
thread register, no system or time counter, no fixed absolute address (an
address written in the code, or built from constants in a register, with
no relocation naming a symbol), and no indirect call or jump other than
through an import that the program may take. What az reads through its
imports is left to the symbol and call checks. The rules of each
instruction set are its module's (isa/ISA.py); objdump must name the
objects' file format FORMAT, the one of the target's row.
Usage: check_machine_code.py OBJDUMP FORMAT ISA ALLOWED_IMPORTS OBJECT...
       (ALLOWED_IMPORTS: the names, separated by commas)"""
import re
import subprocess
import sys

import isa

INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+([a-z][\w.]*)\s*(.*?)\s*$")
RELOCATION = re.compile(r"^\s*([0-9a-f]+):\s+((?:R_|IMAGE_REL_|X86_64_RELOC_|ARM64_RELOC_)\w+)\s+([^\s+@-]+)")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
# Words of data among the code: Arm's literal pools, POWER's traceback tables.
DATA = re.compile(r"^\s*([0-9a-f]+):\s+\.(?:word|long|short|byte)\s")


def operands(text):
    """The operands of an instruction, split at the commas outside parentheses and brackets."""
    # Comments: "// ..." (arm64), "# ..." (x86-64) and "@ ..." (Arm), where the immediates of
    # both Arms start with "#".
    text = re.sub(r"\s[#@]\s.*$", "", text.split("//", 1)[0]).strip()
    parts, depth, current = [], 0, ""
    for c in text:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += c
    if current.strip():
        parts.append(current.strip())
    return parts


def disassembly(objdump, path):
    options = ["-dr", "--no-show-raw-insn"]
    if "llvm" in objdump:
        options.append("--print-imm-hex")
    result = subprocess.run([objdump, *options, path], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{objdump} {path}: {result.stderr.strip()}")
    return result.stdout


def instructions(text, prefixes):
    """Each instruction of a disassembly as (the function's label and its
    place among the labels, address, mnemonic, operands, the symbols of the
    relocations at its address), and each word of data among the code, with
    None for its mnemonic."""
    function, found = (0, "?"), []
    for line in text.splitlines():
        if FUNCTION.match(line):
            function = (function[0] + 1, FUNCTION.match(line)[1])
        elif RELOCATION.match(line):
            if found:
                found[-1][4].append(RELOCATION.match(line)[3])
        elif DATA.match(line):
            found.append((function, int(DATA.match(line)[1], 16), None, "", []))
        elif INSTRUCTION.match(line):
            _, address, mnemonic, rest = INSTRUCTION.match(line).group(0, 1, 2, 3)
            while prefixes and re.fullmatch(prefixes, mnemonic) and rest:
                mnemonic, _, rest = rest.partition(" ")
                rest = rest.strip()
            found.append((function, int(address, 16), mnemonic, rest, []))
    return found


def main(objdump, file_format, rules, allowed, objects):
    faults, count = [], 0
    literal = getattr(rules, "LITERAL", None)
    for path in objects:
        text = disassembly(objdump, path)
        if f"file format {file_format}\n" not in text:
            named = re.search(r"file format (.*)\n", text)
            sys.exit(f"{path}: {objdump} names the file format {named[1] if named else '(none)'}, not "
                     f"{file_format}, the one of the target's row")
        found = instructions(text, getattr(rules, "PREFIXES", None))
        words = {(function, address): relocations for function, address, mnemonic, _, relocations in found
                 if mnemonic is None}
        # Constants in registers, and on Arm whether lr has been pushed, are followed within one function.
        constants, function_seen = set(), None
        for function, address, mnemonic, rest, relocations in found:
            if mnemonic is None:
                continue
            if function != function_seen:
                constants, function_seen = set(), function
            loaded = literal and literal.search(rest)
            if loaded:
                relocations = relocations + words.get((function, int(loaded[1], 16)), [])
            count += 1
            fault = rules.check(mnemonic, operands(rest), bool(relocations),
                                any(r in allowed for r in relocations), constants)
            if fault:
                faults.append(f"{path}: {function[1]}+{address:#x}: {mnemonic} {rest}: {fault}"
                              f"{' (' + ', '.join(relocations) + ')' if relocations else ''}")
    if count == 0:
        sys.exit(f"{objdump} disassembles no instruction in {' '.join(objects)}")
    if faults:
        print("az's own machine code reaches beyond its command line:\n  " + "\n  ".join(faults))
        return 1
    print(f"{count} instructions of az's own code: no system call, segment or thread register, counter, fixed "
          f"address or indirect call or jump but through {', '.join(sorted(allowed))}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    try:
        rules = isa.load(sys.argv[3])
    except isa.Unknown as error:
        sys.exit(f"check_machine_code: {error}")
    sys.exit(main(sys.argv[1], sys.argv[2], rules, set(filter(None, sys.argv[4].split(","))), sys.argv[5:]))
