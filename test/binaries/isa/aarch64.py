# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""arm64 (AArch64), as GNU objdump and llvm-objdump print it, for Linux and macOS."""
import re


def register(name):
    match = re.fullmatch(r"[xw](\d+)", name)
    return int(match[1]) if match else None


def check(mnemonic, arguments, relocated, through_import, constants):
    if mnemonic in ("svc", "hvc", "smc", "sys", "sysl"):
        return "makes a system call"
    if mnemonic in ("mrs", "msr"):
        return "uses a system register (the thread register, a time counter or another)"
    if mnemonic in ("br", "blr") or mnemonic.startswith(("bra", "blra")):
        return None if through_import else "makes an indirect call or jump"
    text = " ".join(arguments)
    for base in re.findall(r"\[([xw]\d+|sp)", text):
        if register(base) in constants:
            return "addresses a fixed absolute location"
    written = register(arguments[0]) if arguments else None
    if written is not None and not mnemonic.startswith(("st", "cmp", "cmn", "tst", "b", "cb", "tb")):
        if mnemonic in ("mov", "movz", "movk", "movn") and arguments[1:2] and arguments[1].startswith("#") \
                and not relocated:
            constants.add(written)
        elif not (mnemonic == "movk" and written in constants):
            constants.discard(written)
    return None


ABI_DEFINED = ()
ABI_TAKEN = ()

WATCH = dict(
    arch="ARM64", mode="ARM", platform="aarch64", pc="PC", sp="SP", number="X8", arguments=["X0", "X1", "X2"],
    result="X0", interrupt=2, above=0,
    calls={64: "write", 93: "exit", 94: "exit_group", 96: "set_tid_address", 134: "rt_sigaction"})


def prepare(process):
    """The floating-point and SIMD registers on, as Linux has them."""
    process.uc.reg_write(process.register("CPACR_EL1"), 0x300000)
