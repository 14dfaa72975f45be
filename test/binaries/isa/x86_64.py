# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""x86-64, in AT&T syntax as GNU objdump and llvm-objdump print it; i386's
instructions are checked by the same rules (i386.py)."""
import re

# Prefixes that objdump prints before an instruction's own mnemonic.
PREFIXES = r"rex(\.\w+)?|lock|rep|repz|repe|repnz|repne|notrack|bnd|data16|addr32|[c-gs]s"

REGISTERS = {}
for number, names in enumerate([
        "rax eax ax al ah", "rbx ebx bx bl bh", "rcx ecx cx cl ch", "rdx edx dx dl dh", "rsi esi si sil",
        "rdi edi di dil", "rbp ebp bp bpl", "rsp esp sp spl"] + [
        f"r{n} r{n}d r{n}w r{n}b" for n in range(8, 16)]):
    for name in names.split():
        REGISTERS[name] = number

SYSTEM_CALLS = {"syscall", "sysenter", "sysexit", "sysret", "int", "into", "int1"}
COUNTERS = {"rdtsc", "rdtscp", "rdpmc", "rdpid"}


def register(name):
    return REGISTERS.get(name.lstrip("%"))


def check(mnemonic, arguments, relocated, through_import, constants):
    # The mnemonic as printed, and without an operand-size suffix (movq, callq).
    names = {mnemonic, re.sub(r"[lqwb]$", "", mnemonic)}
    branch = mnemonic.startswith(("j", "call", "loop")) or mnemonic in ("ret", "retq")
    # i386's C libraries call the kernel through the vDSO's entry that the thread block holds.
    if names & SYSTEM_CALLS or branch and arguments[:1] == ["*%gs:0x10"]:
        return "makes a system call"
    if names & COUNTERS:
        return "reads a time or performance counter"
    # A far call or jump, or a load of a far pointer, loads a segment register.
    if re.search(r"%[c-gs]s\b", " ".join(arguments)) or re.match(r"(rd|wr)[fg]sbase|swapgs|l[c-gs]s$|lcall|ljmp|lret",
                                                                mnemonic):
        return "uses a segment or thread register"
    if branch and any(a.startswith("*") for a in arguments):
        return None if through_import else "makes an indirect call or jump"
    written = register(arguments[-1]) if arguments else None
    for argument in arguments if not branch else []:
        memory = re.fullmatch(r"\*?(-?(?:0x)?[0-9a-f]*)\((%\w+)?(?:,(%\w+)(?:,\d)?)?\)", argument)
        if memory:
            if memory[2] == "%rip":
                continue
            used = [register(r) for r in (memory[2], memory[3]) if r]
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


ABI_DEFINED = ()
ABI_TAKEN = ()

# The return address above main's stack pointer is main's own.
WATCH = dict(
    arch="X86", mode="64", platform="x86_64", pc="RIP", sp="RSP", number="RAX", arguments=["RDI", "RSI", "RDX"],
    result="RAX", interrupt=None, instruction="SYSCALL", above=8,
    calls={1: "write", 13: "rt_sigaction", 60: "exit", 158: "arch_prctl", 218: "set_tid_address",
           231: "exit_group"})


def thread_pointer(process, name, arguments):
    """arch_prctl(ARCH_SET_FS, address): the thread pointer in %fs's base.
    Whether the call was that one, as for every instruction set's."""
    if name != "arch_prctl" or arguments[0] != 0x1002:
        return False
    process.uc.reg_write(process.register("FS_BASE"), arguments[1])
    return True
