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
# Words of data among the code: Arm's literal pools, POWER's traceback tables.
DATA = re.compile(r"^\s*([0-9a-f]+):\s+\.(?:word|long|short|byte)\s")
# An Arm load from a literal pool, with the address of the word that objdump names.
LITERAL = re.compile(r"\[pc, #-?\d+\]\s+@ ([0-9a-f]+) <")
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


def x86_register(name):
    return X86_REGISTERS.get(name.lstrip("%"))


X86_SYSTEM_CALLS = {"syscall", "sysenter", "sysexit", "sysret", "int", "into", "int1"}
X86_COUNTERS = {"rdtsc", "rdtscp", "rdpmc", "rdpid"}


def check_x86(mnemonic, arguments, relocated, through_import, constants):
    """x86-64 and i386 in AT&T syntax, as GNU objdump and llvm-objdump print it."""
    # The mnemonic as printed, and without an operand-size suffix (movq, callq).
    names = {mnemonic, re.sub(r"[lqwb]$", "", mnemonic)}
    branch = mnemonic.startswith(("j", "call", "loop")) or mnemonic in ("ret", "retq")
    # i386's C libraries call the kernel through the vDSO's entry that the thread block holds.
    if names & X86_SYSTEM_CALLS or branch and arguments[:1] == ["*%gs:0x10"]:
        return "makes a system call"
    if names & X86_COUNTERS:
        return "reads a time or performance counter"
    # A far call or jump, or a load of a far pointer, loads a segment register.
    if re.search(r"%[c-gs]s\b", " ".join(arguments)) or re.match(r"(rd|wr)[fg]sbase|swapgs|l[c-gs]s$|lcall|ljmp|lret",
                                                                mnemonic):
        return "uses a segment or thread register"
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


ARM_REGISTERS = {f"r{n}": n for n in range(16)} | {"sb": 9, "sl": 10, "fp": 11, "ip": 12, "sp": 13, "lr": 14, "pc": 15}
ARM_CONDITION = r"(?:eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?"


def arm_is(mnemonic, names):
    """Whether the mnemonic is one of the names (a regular expression), with any condition."""
    return re.fullmatch(rf"(?:{names}){ARM_CONDITION}(?:\.[nw])?", mnemonic) is not None


def arm_registers(text):
    return [ARM_REGISTERS[name] for name in re.findall(r"\b(r\d+|sb|sl|fp|ip|sp|lr|pc)\b", text)]


def check_arm(mnemonic, arguments, relocated, through_import, constants):
    """32-bit Arm (A32 and T32), as GNU objdump prints it. A load from a
    literal pool comes with the relocations of the word that it loads."""
    if arm_is(mnemonic, "svc|swi|smc|smi|hvc"):
        return "makes a system call"
    # The coprocessors: cp15's thread registers and counters, cp14's debug and trace registers.
    if arm_is(mnemonic, r"mrc2?|mcr2?|mrrc2?|mcrr2?|cdp2?|ldc2?l?|stc2?l?|mrs|msr|cps\w*|setend|srs\w*|rfe\w*"):
        return "uses a system register (a coprocessor's: the thread register, a time counter or another)"
    written = ARM_REGISTERS.get(arguments[0]) if arguments else None
    if arm_is(mnemonic, "tbb|tbh"):
        return "makes an indirect call or jump"
    if arm_is(mnemonic, "blx|bx|bxj") and written is not None:
        if mnemonic.startswith("bx") and written == 14:
            return None
        return None if through_import else "makes an indirect call or jump"
    # The program counter written by a load or an operation: only a return is allowed, to the
    # return address in lr, or popped from the stack where the function pushed it.
    listed = arm_registers(arguments[-1]) if arguments and arguments[-1].startswith("{") else []
    if 14 in listed and (arm_is(mnemonic, "push") or arm_is(mnemonic, "stmdb|stmfd") and arguments[0] == "sp!"):
        constants.add("saved lr")
    if 15 in listed and arm_is(mnemonic, r"pop|ldm\w*"):
        from_stack = mnemonic.startswith("pop") or arguments[0] == "sp!"
        if not (from_stack and "saved lr" in constants):
            return "makes an indirect call or jump"
    elif written == 15 and not (arm_is(mnemonic, "mov") and arguments[1:] == ["lr"]) \
            and not arm_is(mnemonic, r"str\w*|cmp|cmn|tst|teq"):
        return "makes an indirect call or jump"
    for argument in arguments:
        base = re.match(r"\[(r\d+|sb|sl|fp|ip|sp|lr)\b", argument)
        if base and ARM_REGISTERS[base[1]] in constants:
            return "addresses a fixed absolute location"
    if arm_is(mnemonic, r"ldm\w*|stm\w*") and ARM_REGISTERS.get(arguments[0].rstrip("!")) in constants:
        return "addresses a fixed absolute location"
    if written is None or arm_is(mnemonic, r"str\w*|stm\w*|push|cmp|cmn|tst|teq|b|bl"):
        return None
    sources = [ARM_REGISTERS.get(a) for a in arguments[1:]]
    immediate = arguments[-1].startswith("#") and not relocated
    if arm_is(mnemonic, r"ldr") and arguments[1].startswith("[pc") and not relocated \
            or arm_is(mnemonic, r"movs?|mvns?|movw") and immediate \
            or arm_is(mnemonic, r"movt") and immediate and written in constants \
            or arm_is(mnemonic, r"(?:add|sub|rsb|orr|eor|bic|lsl|lsr|asr)s?") and immediate \
            and sources[0] in constants \
            or arm_is(mnemonic, "movs?") and sources[:1] and sources[0] in constants:
        constants.add(written)
    else:
        constants.discard(written)
    for register in listed:
        constants.discard(register)
    return None


def ppc_register(name):
    match = re.fullmatch(r"r(\d+)", name)
    return int(match[1]) if match else None


# The moves to and from registers of user mode that reach nothing: the link, count, condition and
# fixed-point exception registers, the floating-point and vector status and the vector registers.
PPC_MOVES = {"mflr", "mtlr", "mfctr", "mtctr", "mfcr", "mtcr", "mtcrf", "mfocrf", "mtocrf", "mfxer", "mtxer",
             "mffs", "mtfsf", "mtfsfi", "mtfsb0", "mtfsb1", "mfvscr", "mtvscr", "mfvrsave", "mtvrsave",
             "mfvsrd", "mfvsrwz", "mfvsrld", "mtvsrd", "mtvsrwa", "mtvsrwz", "mtvsrdd", "mtvsrws"}
# The time base (268, 269) and the user-mode performance monitor (768 to 799).
PPC_COUNTERS = {"mftb", "mftbu", "mftbl"} | {f"mfspr {n}" for n in [268, 269, *range(768, 800)]}


def check_ppc64(mnemonic, arguments, relocated, through_import, constants):
    """64-bit POWER (ELFv2), as GNU objdump prints it."""
    name = mnemonic.rstrip(".")
    if name in ("sc", "scv"):
        return "makes a system call"
    # The ABI keeps r13 for the thread pointer alone.
    if any(re.search(r"\br13\b", a) for a in arguments):
        return "uses the thread register (r13)"
    if name in PPC_COUNTERS or f"{name} {arguments[1] if arguments[1:] else ''}" in PPC_COUNTERS:
        return "reads a time or performance counter"
    if re.match(r"m[ft]", name) and name not in PPC_MOVES:
        return "uses a system register"
    # Branches to the count or target address register, and branches to lr that link.
    if re.fullmatch(r"b\w*(ctr|tar)l?|b\w*lrl", name):
        return None if through_import else "makes an indirect call or jump"
    if re.fullmatch(r"b\w*a", name) and not relocated:
        return "addresses a fixed absolute location"
    for argument in arguments:
        # A base of 0 (written "0" or "r0") is the address 0.
        memory = re.fullmatch(r"-?\d+\((r?\d+)\)", argument)
        if memory and (ppc_register(memory[1]) in constants or memory[1] in ("0", "r0")) and not relocated:
            return "addresses a fixed absolute location"
    # An indexed load or store: the sum of its base (where 0 is the number 0) and its index.
    if re.fullmatch(r"(l|st)\w*x", name) and len(arguments) == 3 and any(
            ppc_register(a) in constants for a in arguments[1 + (arguments[1] in ("0", "r0")):]):
        return "addresses a fixed absolute location"
    written = ppc_register(arguments[0]) if arguments else None
    if written is None or re.match(r"st|cmp|b|tw|td|mt|dcb|icb", name):
        return None
    sources = [ppc_register(a) for a in arguments[1:]]
    immediate = arguments[-1].lstrip("-").isdigit() and not relocated
    if name in ("li", "lis") and immediate \
            or re.fullmatch(r"addis?|addic|ori|oris|xori|xoris|sldi|srdi|slwi|srwi|rldic[lr]?|rlwinm|clrldi|clrrdi",
                            name) and immediate and sources[0] in constants \
            or name == "mr" and sources[0] in constants:
        constants.add(written)
    else:
        constants.discard(written)
    return None


def s390x_register(name):
    match = re.fullmatch(r"%r(\d+)", name)
    return int(match[1]) if match else None


S390X_SYSTEM_CALLS = {"svc", "pc"}
S390X_COUNTERS = {"stck", "stckf", "stcke", "stckc", "stpt", "ectg", "ecctr", "epctr", "ecpga", "qctri", "scctr",
                  "spctr", "lcctl", "lpctl", "lsctl"}
S390X_SYSTEM = {"sac", "sacf", "lctl", "lctlg", "stctl", "stctg", "ssm", "stosm", "stnsm", "lpsw", "lpswe", "spka",
                "ipk", "epar", "esar", "ssar", "iac", "stidp", "stsi", "stap"}
# The access registers hold the thread pointer.
S390X_ACCESS = {"ear", "sar", "lam", "lamy", "stam", "stamy", "cpya"}


def check_s390x(mnemonic, arguments, relocated, through_import, constants):
    """IBM Z (s390x), as GNU objdump prints it. An address written in an
    instruction is a displacement from 0 of at most 20 bits, where a Linux
    process maps nothing; a fixed address is built in a register."""
    if mnemonic in S390X_SYSTEM_CALLS:
        return "makes a system call"
    if mnemonic in S390X_ACCESS or re.search(r"%a\d+", " ".join(arguments)):
        return "uses the thread register (an access register)"
    if mnemonic in S390X_COUNTERS:
        return "reads a time or performance counter"
    if mnemonic in S390X_SYSTEM:
        return "uses a system register"
    target = s390x_register(arguments[-1]) if arguments else None
    # Branches to a register (an operand of 0 branches nowhere; nopr is a branch never taken), to
    # an address computed from registers, and the execution of an instruction at such an address.
    if re.fullmatch(r"b\w*r|bassm|bsm|nopr", mnemonic):
        if mnemonic == "nopr" or target == 0 or target == 14 and not re.fullmatch(r"bas\w*|bal\w*|bsm", mnemonic):
            return None
        return None if through_import else "makes an indirect call or jump"
    computed = any("(" in a for a in arguments)
    if mnemonic == "ex" or computed and mnemonic.startswith("b") and not mnemonic.startswith("br"):
        return None if through_import else "makes an indirect call or jump"
    for argument in arguments:
        memory = re.fullmatch(r"-?\d*\(([^)]*)\)", argument)
        if memory and any(s390x_register(r) in constants for r in memory[1].split(",")):
            return "addresses a fixed absolute location"
    written = s390x_register(arguments[0]) if arguments else None
    if written is None or re.match(r"st|c|b|j|tm|mv|nopr", mnemonic):
        return None
    sources = [s390x_register(a) for a in arguments[1:]]
    immediate = re.fullmatch(r"-?\d+", arguments[-1]) is not None and not relocated
    if re.fullmatch(r"l[g]?h?f?i|lli\w\w|la|lay", mnemonic) and immediate \
            or re.fullmatch(r"ii\w\w", mnemonic) and immediate and written in constants \
            or re.fullmatch(r"a[g]?h?f?ik?|al[g]?f?i|[onx]i\w\w", mnemonic) and immediate and written in constants \
            or re.fullmatch(r"s[lr][la]g|s[lr][la]k|risbg[nz]*", mnemonic) and sources[0] in constants \
            or mnemonic in ("lgr", "lr") and sources[0] in constants:
        constants.add(written)
    else:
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
            while re.fullmatch(PREFIXES, mnemonic) and rest:
                mnemonic, _, rest = rest.partition(" ")
                rest = rest.strip()
            found.append((function, int(address, 16), mnemonic, rest, []))
    return found


def main(objdump, allowed, objects):
    faults, count = [], 0
    for path in objects:
        text = disassembly(objdump, path)
        checks = {r"elf64-(little)?aarch64|mach-o arm64": check_arm64,
                  r"elf64-x86-64|pe-x86-64|coff-x86-64|mach-o 64-bit x86-64|elf32-i386": check_x86,
                  r"elf32-littlearm": check_arm, r"elf64-powerpcle": check_ppc64, r"elf64-s390": check_s390x}
        check = next((c for f, c in checks.items() if re.search(rf"file format ({f})\n", text)), None)
        if check is None:
            sys.exit(f"{path}: {objdump} names a file format that this check does not know")
        found = instructions(text)
        words = {(function, address): relocations for function, address, mnemonic, _, relocations in found
                 if mnemonic is None}
        # Constants in registers, and on Arm whether lr has been pushed, are followed within one function.
        constants, function_seen = set(), None
        for function, address, mnemonic, rest, relocations in found:
            if mnemonic is None:
                continue
            if function != function_seen:
                constants, function_seen = set(), function
            loaded = LITERAL.search(rest)
            if loaded:
                relocations = relocations + words.get((function, int(loaded[1], 16)), [])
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
