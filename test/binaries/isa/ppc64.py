# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""64-bit POWER (ELFv2, little-endian), as GNU objdump prints it."""
import re


def register(name):
    match = re.fullmatch(r"r(\d+)", name)
    return int(match[1]) if match else None


# The moves to and from registers of user mode that reach nothing: the link, count, condition and
# fixed-point exception registers, the floating-point and vector status and the vector registers.
MOVES = {"mflr", "mtlr", "mfctr", "mtctr", "mfcr", "mtcr", "mtcrf", "mfocrf", "mtocrf", "mfxer", "mtxer",
         "mffs", "mtfsf", "mtfsfi", "mtfsb0", "mtfsb1", "mfvscr", "mtvscr", "mfvrsave", "mtvrsave",
         "mfvsrd", "mfvsrwz", "mfvsrld", "mtvsrd", "mtvsrwa", "mtvsrwz", "mtvsrdd", "mtvsrws"}
# The time base (268, 269) and the user-mode performance monitor (768 to 799).
COUNTERS = {"mftb", "mftbu", "mftbl"} | {f"mfspr {n}" for n in [268, 269, *range(768, 800)]}


def check(mnemonic, arguments, relocated, through_import, constants):
    name = mnemonic.rstrip(".")
    if name in ("sc", "scv"):
        return "makes a system call"
    # The ABI keeps r13 for the thread pointer alone.
    if any(re.search(r"\br13\b", a) for a in arguments):
        return "uses the thread register (r13)"
    if name in COUNTERS or f"{name} {arguments[1] if arguments[1:] else ''}" in COUNTERS:
        return "reads a time or performance counter"
    if re.match(r"m[ft]", name) and name not in MOVES:
        return "uses a system register"
    # Branches to the count or target address register, and branches to lr that link.
    if re.fullmatch(r"b\w*(ctr|tar)l?|b\w*lrl", name):
        return None if through_import else "makes an indirect call or jump"
    if re.fullmatch(r"b\w*a", name) and not relocated:
        return "addresses a fixed absolute location"
    for argument in arguments:
        # A base of 0 (written "0" or "r0") is the address 0.
        memory = re.fullmatch(r"-?\d+\((r?\d+)\)", argument)
        if memory and (register(memory[1]) in constants or memory[1] in ("0", "r0")) and not relocated:
            return "addresses a fixed absolute location"
    # An indexed load or store: the sum of its base (where 0 is the number 0) and its index.
    if re.fullmatch(r"(l|st)\w*x", name) and len(arguments) == 3 and any(
            register(a) in constants for a in arguments[1 + (arguments[1] in ("0", "r0")):]):
        return "addresses a fixed absolute location"
    written = register(arguments[0]) if arguments else None
    if written is None or re.match(r"st|cmp|b|tw|td|mt|dcb|icb", name):
        return None
    sources = [register(a) for a in arguments[1:]]
    immediate = arguments[-1].lstrip("-").isdigit() and not relocated
    if name in ("li", "lis") and immediate \
            or re.fullmatch(r"addis?|addic|ori|oris|xori|xoris|sldi|srdi|slwi|srwi|rldic[lr]?|rlwinm|clrldi|clrrdi",
                            name) and immediate and sources[0] in constants \
            or name == "mr" and sources[0] in constants:
        constants.add(written)
    else:
        constants.discard(written)
    return None


# The code finds its data from the TOC pointer, which it computes from its own address and .TOC.
ABI_DEFINED = ()
ABI_TAKEN = (".TOC.",)

UNWATCHED = ("Unicorn 2.0.1 cannot run little-endian 64-bit POWER code: it refuses the mode "
             "UC_MODE_PPC64|UC_MODE_LITTLE_ENDIAN, and on its big-endian POWER models MSR[LE] can be set "
             "but not MSR[SF], the 64-bit mode, and a doubleword store raises an exception")
