# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""32-bit Arm (A32 and T32), as GNU objdump prints it. A load from a
literal pool comes with the relocations of the word that it loads."""
import re

# A load from a literal pool, with the address of the word that objdump names.
LITERAL = re.compile(r"\[pc, #-?\d+\]\s+@ ([0-9a-f]+) <")

REGISTERS = {f"r{n}": n for n in range(16)} | {"sb": 9, "sl": 10, "fp": 11, "ip": 12, "sp": 13, "lr": 14, "pc": 15}
CONDITION = r"(?:eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?"


def named(mnemonic, names):
    """Whether the mnemonic is one of the names (a regular expression), with any condition."""
    return re.fullmatch(rf"(?:{names}){CONDITION}(?:\.[nw])?", mnemonic) is not None


def registers(text):
    return [REGISTERS[name] for name in re.findall(r"\b(r\d+|sb|sl|fp|ip|sp|lr|pc)\b", text)]


def check(mnemonic, arguments, relocated, through_import, constants):
    if named(mnemonic, "svc|swi|smc|smi|hvc"):
        return "makes a system call"
    # The coprocessors: cp15's thread registers and counters, cp14's debug and trace registers.
    if named(mnemonic, r"mrc2?|mcr2?|mrrc2?|mcrr2?|cdp2?|ldc2?l?|stc2?l?|mrs|msr|cps\w*|setend|srs\w*|rfe\w*"):
        return "uses a system register (a coprocessor's: the thread register, a time counter or another)"
    written = REGISTERS.get(arguments[0]) if arguments else None
    if named(mnemonic, "tbb|tbh"):
        return "makes an indirect call or jump"
    if named(mnemonic, "blx|bx|bxj") and written is not None:
        if mnemonic.startswith("bx") and written == 14:
            return None
        return None if through_import else "makes an indirect call or jump"
    # The program counter written by a load or an operation: only a return is allowed, to the
    # return address in lr, or popped from the stack where the function pushed it.
    listed = registers(arguments[-1]) if arguments and arguments[-1].startswith("{") else []
    if 14 in listed and (named(mnemonic, "push") or named(mnemonic, "stmdb|stmfd") and arguments[0] == "sp!"):
        constants.add("saved lr")
    if 15 in listed and named(mnemonic, r"pop|ldm\w*"):
        from_stack = mnemonic.startswith("pop") or arguments[0] == "sp!"
        if not (from_stack and "saved lr" in constants):
            return "makes an indirect call or jump"
    elif written == 15 and not (named(mnemonic, "mov") and arguments[1:] == ["lr"]) \
            and not named(mnemonic, r"str\w*|cmp|cmn|tst|teq"):
        return "makes an indirect call or jump"
    for argument in arguments:
        base = re.match(r"\[(r\d+|sb|sl|fp|ip|sp|lr)\b", argument)
        if base and REGISTERS[base[1]] in constants:
            return "addresses a fixed absolute location"
    if named(mnemonic, r"ldm\w*|stm\w*") and REGISTERS.get(arguments[0].rstrip("!")) in constants:
        return "addresses a fixed absolute location"
    if written is None or named(mnemonic, r"str\w*|stm\w*|push|cmp|cmn|tst|teq|b|bl"):
        return None
    sources = [REGISTERS.get(a) for a in arguments[1:]]
    immediate = arguments[-1].startswith("#") and not relocated
    if named(mnemonic, r"ldr") and arguments[1].startswith("[pc") and not relocated \
            or named(mnemonic, r"movs?|mvns?|movw") and immediate \
            or named(mnemonic, r"movt") and immediate and written in constants \
            or named(mnemonic, r"(?:add|sub|rsb|orr|eor|bic|lsl|lsr|asr)s?") and immediate \
            and sources[0] in constants \
            or named(mnemonic, "movs?") and sources[:1] and sources[0] in constants:
        constants.add(written)
    else:
        constants.discard(written)
    for register in listed:
        constants.discard(register)
    return None


# Position-independent code finds its data from the address of the global offset table.
ABI_DEFINED = ()
ABI_TAKEN = ("_GLOBAL_OFFSET_TABLE_",)

# musl reads the thread pointer from cp15's TPIDRURO where AT_HWCAP has the TLS bit, which
# set_tls, the kernel's private call 0xf0005, writes.
WATCH = dict(
    arch="ARM", mode="ARM", platform="v7l", hwcap=1 << 15, pc="PC", sp="SP", number="R7",
    arguments=["R0", "R1", "R2"], result="R0", interrupt=2, above=0,
    calls={1: "exit", 4: "write", 174: "rt_sigaction", 248: "exit_group", 256: "set_tid_address",
           0xf0005: "set_tls"})


def thread_pointer(process, name, arguments):
    if name != "set_tls":
        return False
    process.uc.reg_write(process.register("C13_C0_3"), arguments[0])
    return True
