# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Fails unless the machine code of az's own object files, as the
toolchain's objdump disassembles it with its relocations, can reach
nothing beyond its command line by itself: no system call, no segment or
thread register, no system or time counter, no fixed absolute address (an
address written in the code, or built from constants in a register, with
no relocation naming a symbol), and no indirect call or jump other than
through an import that the program may take. What az reads through its
imports is left to the symbol and call checks.
Usage: check_machine_code.py OBJDUMP ALLOWED_IMPORTS OBJECT...
       (ALLOWED_IMPORTS: the names, separated by commas)"""
import re
import subprocess
import sys

INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s+([a-z][\w.]*)\s*(.*?)\s*$")
RELOCATION = re.compile(r"^\s*([0-9a-f]+):\s+((?:R_|IMAGE_REL_|X86_64_RELOC_|ARM64_RELOC_)\w+)\s+([^\s+@-]+)")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
# Prefixes that objdump prints before an x86-64 instruction's own mnemonic.
PREFIXES = r"rex(\.\w+)?|lock|rep|repz|repe|repnz|repne|notrack|bnd|data16|addr32|[c-gs]s"

X86_REGISTERS = {}
for number, names in enumerate([
        "rax eax ax al ah", "rbx ebx bx bl bh", "rcx ecx cx cl ch", "rdx edx dx dl dh", "rsi esi si sil",
        "rdi edi di dil", "rbp ebp bp bpl", "rsp esp sp spl"] + [
        f"r{n} r{n}d r{n}w r{n}b" for n in range(8, 16)]):
    for name in names.split():
        X86_REGISTERS[name] = number


def operands(text):
    """The operands of an instruction, split at the commas outside parentheses and brackets."""
    # Comments: "// ..." (arm64) and "# ..." (x86-64), where arm64's immediates start with "#".
    text = re.sub(r"\s#\s.*$", "", text.split("//", 1)[0]).strip()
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


def x86_register(name):
    return X86_REGISTERS.get(name.lstrip("%"))


X86_SYSTEM_CALLS = {"syscall", "sysenter", "sysexit", "sysret", "int", "into", "int1"}
X86_COUNTERS = {"rdtsc", "rdtscp", "rdpmc", "rdpid"}


def check_x86(mnemonic, arguments, relocated, through_import, constants):
    """x86-64 in AT&T syntax, as GNU objdump and llvm-objdump print it."""
    # The mnemonic as printed, and without an operand-size suffix (movq, callq).
    names = {mnemonic, re.sub(r"[lqwb]$", "", mnemonic)}
    if names & X86_SYSTEM_CALLS:
        return "makes a system call"
    if names & X86_COUNTERS:
        return "reads a time or performance counter"
    if re.search(r"%[c-gs]s\b", " ".join(arguments)) or re.match(r"(rd|wr)[fg]sbase|swapgs", mnemonic):
        return "uses a segment or thread register"
    branch = mnemonic.startswith(("j", "call", "loop")) or mnemonic in ("ret", "retq")
    if branch and any(a.startswith("*") for a in arguments):
        return None if through_import else "makes an indirect call or jump"
    written = x86_register(arguments[-1]) if arguments else None
    for argument in arguments if not branch else []:
        memory = re.fullmatch(r"\*?(-?(?:0x)?[0-9a-f]*)\((%\w+)?(?:,(%\w+)(?:,\d)?)?\)", argument)
        if memory:
            if memory[2] == "%rip":
                continue
            used = [x86_register(r) for r in (memory[2], memory[3]) if r]
            if any(r in constants for r in used) or (not memory[2] and not relocated):
                return "addresses a fixed absolute location"
        elif re.fullmatch(r"-?(?:0x)?[0-9a-f]+", argument) and not relocated:
            return "addresses a fixed absolute location"
    if written is not None:
        constant = bool(names & {"mov", "movabs"}) and arguments[0].startswith("$") and not relocated
        if constant:
            constants.add(written)
        else:
            constants.discard(written)
    return None


def arm64_register(name):
    match = re.fullmatch(r"[xw](\d+)", name)
    return int(match[1]) if match else None


def check_arm64(mnemonic, arguments, relocated, through_import, constants):
    """arm64, as GNU objdump and llvm-objdump print it."""
    if mnemonic in ("svc", "hvc", "smc", "sys", "sysl"):
        return "makes a system call"
    if mnemonic in ("mrs", "msr"):
        return "uses a system register (the thread register, a time counter or another)"
    if mnemonic in ("br", "blr") or mnemonic.startswith(("bra", "blra")):
        return None if through_import else "makes an indirect call or jump"
    text = " ".join(arguments)
    for base in re.findall(r"\[([xw]\d+|sp)", text):
        if arm64_register(base) in constants:
            return "addresses a fixed absolute location"
    written = arm64_register(arguments[0]) if arguments else None
    if written is not None and not mnemonic.startswith(("st", "cmp", "cmn", "tst", "b", "cb", "tb")):
        if mnemonic in ("mov", "movz", "movk", "movn") and arguments[1:2] and arguments[1].startswith("#") \
                and not relocated:
            constants.add(written)
        elif not (mnemonic == "movk" and written in constants):
            constants.discard(written)
    return None


def disassembly(objdump, path):
    options = ["-dr", "--no-show-raw-insn"]
    if "llvm" in objdump:
        options.append("--print-imm-hex")
    result = subprocess.run([objdump, *options, path], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{objdump} {path}: {result.stderr.strip()}")
    return result.stdout


def instructions(text):
    """Each instruction of a disassembly as (the function's label and its
    place among the labels, address, mnemonic, operands, the symbols of the
    relocations at its address)."""
    function, found = (0, "?"), []
    for line in text.splitlines():
        if FUNCTION.match(line):
            function = (function[0] + 1, FUNCTION.match(line)[1])
        elif RELOCATION.match(line):
            if found:
                found[-1][4].append(RELOCATION.match(line)[3])
        elif INSTRUCTION.match(line):
            _, address, mnemonic, rest = INSTRUCTION.match(line).group(0, 1, 2, 3)
            while re.fullmatch(PREFIXES, mnemonic) and rest:
                mnemonic, _, rest = rest.partition(" ")
                rest = rest.strip()
            found.append((function, int(address, 16), mnemonic, rest, []))
    return found


def main(objdump, allowed, objects):
    faults, count = [], 0
    for path in objects:
        text = disassembly(objdump, path)
        if re.search(r"file format (elf64-(little)?aarch64|mach-o arm64)", text):
            check = check_arm64
        elif re.search(r"file format (elf64-x86-64|pe-x86-64|coff-x86-64|mach-o 64-bit x86-64)", text):
            check = check_x86
        else:
            sys.exit(f"{path}: {objdump} names a file format that this check does not know")
        # Constants in registers are followed within one function.
        constants, function_seen = set(), None
        for function, address, mnemonic, rest, relocations in instructions(text):
            if function != function_seen:
                constants, function_seen = set(), function
            count += 1
            fault = check(mnemonic, operands(rest), bool(relocations), any(r in allowed for r in relocations),
                          constants)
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
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], set(filter(None, sys.argv[2].split(","))), sys.argv[3:]))
