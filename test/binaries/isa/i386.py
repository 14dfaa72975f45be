# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""i386 (32-bit x86): its instructions are checked by x86-64's rules."""
import struct

from .x86_64 import PREFIXES, check

# Position-independent code finds its data from the address of the global
# offset table, which it takes from a call's return address in a thunk that
# the compiler defines for each register.
ABI_DEFINED = tuple(f"__x86.get_pc_thunk.{register}" for register in "ax bx cx dx si di bp".split())
ABI_TAKEN = ("_GLOBAL_OFFSET_TABLE_",)

# main's return address, argc and argv; the environment's pointer that follows is not its own.
WATCH = dict(
    arch="X86", mode="32", platform="i686", pc="EIP", sp="ESP", number="EAX", arguments=["EBX", "ECX", "EDX"],
    result="EAX", interrupt=0x80, above=12,
    calls={1: "exit", 4: "write", 174: "rt_sigaction", 243: "set_thread_area", 252: "exit_group",
           258: "set_tid_address"})

# The global descriptor table, in the kernel's half of the address space.
GDT = 0xc0000000
PAGE = 0x1000


def prepare(process):
    """Flat 32-bit code and data segments, which a system call leaves in
    place. Unicorn runs the program at privilege 0, the privilege that they
    must then have."""
    import unicorn
    process.uc.mem_map(GDT, PAGE, unicorn.UC_PROT_READ | unicorn.UC_PROT_WRITE)
    process.uc.reg_write(process.register("GDTR"), (0, GDT, PAGE - 1, 0))
    describe_segment(process.uc, 1, 0, 0xfffff, 0x9a)
    describe_segment(process.uc, 2, 0, 0xfffff, 0x92)
    for name, selector in (("CS", 0x08), ("SS", 0x10), ("DS", 0x10), ("ES", 0x10)):
        process.uc.reg_write(process.register(name), selector)


def thread_pointer(process, name, arguments):
    """set_thread_area: a data segment of the thread's block, for %gs, in
    the first entry of the thread area (6) where the program asks for any."""
    if name != "set_thread_area":
        return False
    entry, base, limit, _ = struct.unpack("<4I", process.uc.mem_read(arguments[0], 16))
    if entry == 0xffffffff:
        entry = 6
        process.uc.mem_write(arguments[0], struct.pack("<I", entry))
    describe_segment(process.uc, entry, base, limit, 0xf2)
    return True


def describe_segment(uc, entry, base, limit, access):
    """An entry of the descriptor table: the access byte (present, its
    privilege, code or data) and 32-bit, in 4 KB units."""
    descriptor = (limit & 0xffff | (base & 0xffffff) << 16 | access << 40 | (limit >> 16 & 0xf) << 48
                  | 0xc << 52 | (base >> 24) << 56)
    uc.mem_write(GDT + 8 * entry, struct.pack("<Q", descriptor))
