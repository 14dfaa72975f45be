# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""IBM Z (s390x), as GNU objdump prints it. An address written in an
instruction is a displacement from 0 of at most 20 bits, where a Linux
process maps nothing; a fixed address is built in a register."""
import re
import struct


def register(name):
    match = re.fullmatch(r"%r(\d+)", name)
    return int(match[1]) if match else None


SYSTEM_CALLS = {"svc", "pc"}
COUNTERS = {"stck", "stckf", "stcke", "stckc", "stpt", "ectg", "ecctr", "epctr", "ecpga", "qctri", "scctr",
            "spctr", "lcctl", "lpctl", "lsctl"}
SYSTEM = {"sac", "sacf", "lctl", "lctlg", "stctl", "stctg", "ssm", "stosm", "stnsm", "lpsw", "lpswe", "spka",
          "ipk", "epar", "esar", "ssar", "iac", "stidp", "stsi", "stap"}
# The access registers hold the thread pointer.
ACCESS = {"ear", "sar", "lam", "lamy", "stam", "stamy", "cpya"}


def check(mnemonic, arguments, relocated, through_import, constants):
    if mnemonic in SYSTEM_CALLS:
        return "makes a system call"
    if mnemonic in ACCESS or re.search(r"%a\d+", " ".join(arguments)):
        return "uses the thread register (an access register)"
    if mnemonic in COUNTERS:
        return "reads a time or performance counter"
    if mnemonic in SYSTEM:
        return "uses a system register"
    target = register(arguments[-1]) if arguments else None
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
        if memory and any(register(r) in constants for r in memory[1].split(",")):
            return "addresses a fixed absolute location"
    written = register(arguments[0]) if arguments else None
    if written is None or re.match(r"st|c|b|j|tm|mv|nopr", mnemonic):
        return None
    sources = [register(a) for a in arguments[1:]]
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


ABI_DEFINED = ()
ABI_TAKEN = ()

# The register save area of 160 bytes that the caller gives main.
WATCH = dict(
    arch="S390X", mode="BIG_ENDIAN", platform="s390x", pc="PC", sp="R15", number="R1", arguments=["R2", "R3", "R4"],
    result="R2", interrupt=2, above=160,
    calls={1: "exit", 4: "write", 174: "rt_sigaction", 248: "exit_group", 252: "set_tid_address"})

PAGE = 0x1000


def prepare(process):
    """As Linux does: 64-bit addressing in the PSW, and the floating-point
    registers past the first four and the vector registers enabled in
    control register 0 (bits 45 and 46), which Unicorn gives no register
    of: one privileged instruction loads it, from a page that is gone
    before the program starts, just above the stack."""
    import unicorn
    uc, stub = process.uc, process.stack_top
    uc.mem_map(stub, PAGE, unicorn.UC_PROT_ALL)
    uc.mem_write(stub, bytes.fromhex("eb001000002f") + bytes(2) + struct.pack(">Q", 0x60000))  # lctlg 0,0,0(1)
    uc.reg_write(process.register("PSWM"), 0x180000000)
    uc.reg_write(process.register("R1"), stub + 8)
    uc.emu_start(stub, stub + 6)
    uc.mem_unmap(stub, PAGE)
    uc.reg_write(process.register("R1"), 0)


def on_interrupt(process):
    """svc leaves the program counter on itself, and takes its number from
    the instruction, or from r1 for svc 0."""
    uc = process.uc
    pc = uc.reg_read(process.pc)
    process.on_call(uc, uc.mem_read(pc, 2)[1] or uc.reg_read(process.number))
    # Moving the program counter restarts the emulation, which must stop at the exit.
    if process.status is None:
        uc.reg_write(process.pc, pc + 2)
