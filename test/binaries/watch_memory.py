# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Runs a static Linux az (x86-64, arm64, 32-bit Arm, i386 or s390x)
instruction by instruction under the Unicorn CPU emulator, in a process
image laid out as the kernel lays it out (argument vector, environment,
auxiliary vector, a vDSO page), and watches every memory access that an
instruction of az's own code makes: each must lie in az's own sections, in
its own stack frames (below the stack pointer at main's entry, and above it
what the calling convention gives main: the return address, i386's
arguments, POWER's and IBM Z's save areas), in the argument vector or in
one of its strings. The environment, the auxiliary vector, the vDSO, the C
library's data and the program's other sections are out of bounds.
Standard output must be the bytes of the document that each case names
(DOCUMENTS/NAME.json), or nothing where it names none, and the system calls
exactly musl's start-up calls of the table of targets (the row of the
program's ELF machine), then those of an answer or of silence that the
table of allowed calls gives for Linux, then exit_group.

The linker's map tells which sections are az's own (those of the object
files given) and where main is, since the program itself is stripped.
Usage: watch_memory.py PROGRAM MAP CASES.json DOCUMENTS ALLOWED_CALLS.json TARGETS.json OBJECT...
       watch_memory.py --unwatched ELF_MACHINE   prints why a CPU cannot be watched, or nothing
CASES.json: [{"words": [...], "document": "version"}, {"words": [...]}, ...]
"""
import json
import os
import re
import struct
import sys

import unicorn
from unicorn import arm64_const, arm_const, s390x_const, x86_const

PAGE = 0x1000
STACK_SIZE = 0x100000
# Where the kernel puts the stack's top and the vDSO, for 64-bit and 32-bit programs.
STACK_TOP = {8: 0x7ffffffff000, 4: 0xbf000000}
VDSO = {8: 0x7ffff7ffd000, 4: 0xb7ffd000}
# i386's global descriptor table, in the kernel's half of the address space.
GDT = 0xc0000000
# The environment that az must not read, and the vDSO that it must not call.
ENVIRONMENT = ["HOME=/root", "PATH=/usr/bin:/bin", "AZ_SECRET=do not read", "LANG=C.UTF-8"]
OWN_FRAMES_LIMIT = 0x10000  # how far below main's stack pointer its own frames may reach

AT = {"NULL": 0, "PHDR": 3, "PHENT": 4, "PHNUM": 5, "PAGESZ": 6, "ENTRY": 9, "UID": 11, "EUID": 12, "GID": 13,
      "EGID": 14, "PLATFORM": 15, "HWCAP": 16, "SECURE": 23, "RANDOM": 25, "EXECFN": 31, "SYSINFO_EHDR": 33}

# For each ELF machine: the emulator's mode, the registers of a system call
# and the interrupt that makes one (None: an instruction hook), the bytes
# above main's stack pointer that are main's own, and the names of the calls.
ARCHES = {
    62: dict(name="x86-64", platform="x86_64", mode=(unicorn.UC_ARCH_X86, unicorn.UC_MODE_64),
             pc=x86_const.UC_X86_REG_RIP, sp=x86_const.UC_X86_REG_RSP, number=x86_const.UC_X86_REG_RAX,
             arguments=[x86_const.UC_X86_REG_RDI, x86_const.UC_X86_REG_RSI, x86_const.UC_X86_REG_RDX],
             result=x86_const.UC_X86_REG_RAX, interrupt=None, above=8,
             calls={1: "write", 13: "rt_sigaction", 60: "exit", 158: "arch_prctl", 218: "set_tid_address",
                    231: "exit_group"}),
    183: dict(name="arm64", platform="aarch64", mode=(unicorn.UC_ARCH_ARM64, unicorn.UC_MODE_ARM),
              pc=arm64_const.UC_ARM64_REG_PC, sp=arm64_const.UC_ARM64_REG_SP, number=arm64_const.UC_ARM64_REG_X8,
              arguments=[arm64_const.UC_ARM64_REG_X0, arm64_const.UC_ARM64_REG_X1, arm64_const.UC_ARM64_REG_X2],
              result=arm64_const.UC_ARM64_REG_X0, interrupt=2, above=0,
              calls={64: "write", 93: "exit", 94: "exit_group", 96: "set_tid_address", 134: "rt_sigaction"}),
    # musl reads the thread pointer from cp15's TPIDRURO where AT_HWCAP has the TLS bit, which
    # set_tls, the kernel's private call 0xf0005, writes.
    40: dict(name="arm", platform="v7l", hwcap=1 << 15, mode=(unicorn.UC_ARCH_ARM, unicorn.UC_MODE_ARM),
             pc=arm_const.UC_ARM_REG_PC, sp=arm_const.UC_ARM_REG_SP, number=arm_const.UC_ARM_REG_R7,
             arguments=[arm_const.UC_ARM_REG_R0, arm_const.UC_ARM_REG_R1, arm_const.UC_ARM_REG_R2],
             result=arm_const.UC_ARM_REG_R0, interrupt=2, above=0,
             calls={1: "exit", 4: "write", 174: "rt_sigaction", 248: "exit_group", 256: "set_tid_address",
                    0xf0005: "set_tls"}),
    # main's return address, argc and argv; the environment's pointer that follows is not its own.
    3: dict(name="i386", platform="i686", mode=(unicorn.UC_ARCH_X86, unicorn.UC_MODE_32),
            pc=x86_const.UC_X86_REG_EIP, sp=x86_const.UC_X86_REG_ESP, number=x86_const.UC_X86_REG_EAX,
            arguments=[x86_const.UC_X86_REG_EBX, x86_const.UC_X86_REG_ECX, x86_const.UC_X86_REG_EDX],
            result=x86_const.UC_X86_REG_EAX, interrupt=0x80, above=12,
            calls={1: "exit", 4: "write", 174: "rt_sigaction", 243: "set_thread_area", 252: "exit_group",
                   258: "set_tid_address"}),
    # The register save area of 160 bytes that the caller gives main; svc leaves the program
    # counter on itself, and takes its number from the instruction, or from r1 for svc 0.
    22: dict(name="s390x", platform="s390x", mode=(unicorn.UC_ARCH_S390X, unicorn.UC_MODE_BIG_ENDIAN),
             pc=s390x_const.UC_S390X_REG_PC, sp=s390x_const.UC_S390X_REG_R15, number=s390x_const.UC_S390X_REG_R1,
             arguments=[s390x_const.UC_S390X_REG_R2, s390x_const.UC_S390X_REG_R3, s390x_const.UC_S390X_REG_R4],
             result=s390x_const.UC_S390X_REG_R2, interrupt=2, above=160,
             calls={1: "exit", 4: "write", 174: "rt_sigaction", 248: "exit_group", 252: "set_tid_address"}),
}
# The CPUs that Unicorn 2.0.1 cannot run, and why.
UNEMULATED = {
    21: "Unicorn 2.0.1 cannot run little-endian 64-bit POWER code: it refuses the mode "
        "UC_MODE_PPC64|UC_MODE_LITTLE_ENDIAN, and on its big-endian POWER models MSR[LE] can be set "
        "but not MSR[SF], the 64-bit mode, and a doubleword store raises an exception",
}


class Refused(Exception):
    pass


def own_sections(map_path, objects):
    """The address ranges of the sections that the map gives to the objects,
    and main's address."""
    ranges, main, own = [], None, False
    # The map names an object by the path the linker was given, relative to
    # where it ran; the build names it in full, with "./" in it under Ninja.
    objects = [os.path.normpath(obj) for obj in objects]
    text = open(map_path, encoding="utf-8", errors="replace").read()
    text = text[text.index("Linker script and memory map"):]
    # An input section's name may stand on a line of its own, before its address, size and object.
    entry = re.compile(r"^ (?:\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+) (\S.*)$")
    symbol = re.compile(r"^\s+0x([0-9a-f]+)\s+([A-Za-z_]\w*)$")
    for line in text.splitlines():
        match = entry.match(line)
        if match:
            start, size, name = int(match[1], 16), int(match[2], 16), match[3].strip()
            own = any(obj.endswith("/" + name) or obj == name for obj in objects)
            if own and start and size:
                ranges.append((start, start + size))
            continue
        match = symbol.match(line)
        if match and own and match[2] == "main":
            main = int(match[1], 16)
    if not ranges or main is None:
        raise Refused(f"{map_path} names no section of {' '.join(objects)}, or no main")
    return ranges, main


class Process:
    def __init__(self, program, own, main, words, start_ups):
        data = open(program, "rb").read()
        if data[:4] != b"\x7fELF" or data[4] not in (1, 2) or data[5] not in (1, 2):
            raise Refused(f"{program} is not an ELF program")
        # EI_CLASS: 32-bit or 64-bit words; EI_DATA: little-endian or big-endian.
        self.word = 4 if data[4] == 1 else 8
        self.order = "<" if data[5] == 1 else ">"
        w = "I" if self.word == 4 else "Q"
        (kind, machine, _, entry, phoff, _, _, _, phentsize, phnum) = struct.unpack_from(
            f"{self.order}HHI{w}{w}{w}IHHH", data, 16)
        if machine in UNEMULATED:
            raise Refused(f"{program} is not watched: {UNEMULATED[machine]}")
        if kind != 2 or machine not in ARCHES:
            raise Refused(f"{program} is not a static executable of a CPU that this watch knows "
                          f"(ELF machine {machine}; it knows {', '.join(a['name'] for a in ARCHES.values())})")
        if machine not in start_ups:
            raise Refused(f"the table of targets gives musl's start-up calls for no target of ELF machine {machine}")
        self.machine = machine
        self.arch = ARCHES[machine]
        self.start_up = start_ups[machine]
        self.uc = unicorn.Uc(*self.arch["mode"])
        self.main = main
        self.output, self.calls, self.faults = b"", [], []
        self.main_sp = None
        self.status = None
        self.words = ["az", *words]
        self.vdso = VDSO[self.word]

        phdr, loaded = None, []
        for index in range(phnum):
            if self.word == 4:
                p_type, offset, vaddr, _, filesz, memsz, flags, _ = struct.unpack_from(
                    f"{self.order}8I", data, phoff + index * phentsize)
            else:
                p_type, flags, offset, vaddr, _, filesz, memsz, _ = struct.unpack_from(
                    f"{self.order}II6Q", data, phoff + index * phentsize)
            if p_type == 3:
                raise Refused(f"{program} has a program interpreter: only static programs are watched")
            if p_type == 6:
                phdr = vaddr
            if p_type != 1:
                continue
            start, end = vaddr & ~(PAGE - 1), (vaddr + memsz + PAGE - 1) & ~(PAGE - 1)
            self.uc.mem_map(start, end - start, unicorn.UC_PROT_ALL)
            loaded.append((vaddr, vaddr + memsz))
            self.uc.mem_write(vaddr, data[offset:offset + filesz])
            if phdr is None and offset == 0:
                phdr = vaddr + phoff
        # Sections that are not loaded (comments, notes) have no address in the process.
        self.own = [(s, e) for s, e in own if any(ls <= s and e <= le for ls, le in loaded)]
        self.uc.mem_map(self.vdso, PAGE, unicorn.UC_PROT_READ | unicorn.UC_PROT_EXEC)
        self.uc.mem_write(self.vdso, b"\x7fELF")
        top = STACK_TOP[self.word]
        self.uc.mem_map(top - STACK_SIZE, STACK_SIZE, unicorn.UC_PROT_READ | unicorn.UC_PROT_WRITE)
        self.lay_out_stack(top, entry, phdr, phentsize, phnum)
        if machine == 183:
            self.uc.reg_write(arm64_const.UC_ARM64_REG_CPACR_EL1, 0x300000)  # floating point and SIMD on
        if machine == 3:
            # Flat 32-bit code and data segments, which a system call leaves in place. Unicorn
            # runs the program at privilege 0, the privilege that they must then have.
            self.uc.mem_map(GDT, PAGE, unicorn.UC_PROT_READ | unicorn.UC_PROT_WRITE)
            self.uc.reg_write(x86_const.UC_X86_REG_GDTR, (0, GDT, PAGE - 1, 0))
            self.describe_segment(1, 0, 0xfffff, 0x9a)
            self.describe_segment(2, 0, 0xfffff, 0x92)
            for register, selector in ((x86_const.UC_X86_REG_CS, 0x08), (x86_const.UC_X86_REG_SS, 0x10),
                                       (x86_const.UC_X86_REG_DS, 0x10), (x86_const.UC_X86_REG_ES, 0x10)):
                self.uc.reg_write(register, selector)
        if machine == 22:
            self.enable_floating_point_registers()
        self.uc.reg_write(self.arch["pc"], entry)

        self.uc.hook_add(unicorn.UC_HOOK_MEM_READ | unicorn.UC_HOOK_MEM_WRITE | unicorn.UC_HOOK_MEM_FETCH,
                         self.on_access)
        self.uc.hook_add(unicorn.UC_HOOK_CODE, self.on_main, begin=main, end=main)
        if self.arch["interrupt"] is None:
            self.uc.hook_add(unicorn.UC_HOOK_INSN, self.on_call, arg1=x86_const.UC_X86_INS_SYSCALL)
        else:
            self.uc.hook_add(unicorn.UC_HOOK_INTR, self.on_interrupt)
        self.entry = entry

    def enable_floating_point_registers(self):
        """As Linux does on IBM Z: 64-bit addressing in the PSW, and the
        floating-point registers past the first four and the vector registers
        enabled in control register 0 (bits 45 and 46), which Unicorn
        gives no register of: one privileged instruction loads it, from a
        page that is gone before the program starts."""
        stub = STACK_TOP[8]
        self.uc.mem_map(stub, PAGE)
        self.uc.mem_write(stub, bytes.fromhex("eb001000002f") + bytes(2) + struct.pack(">Q", 0x60000))  # lctlg 0,0,0(1)
        self.uc.reg_write(s390x_const.UC_S390X_REG_PSWM, 0x180000000)
        self.uc.reg_write(s390x_const.UC_S390X_REG_R1, stub + 8)
        self.uc.emu_start(stub, stub + 6)
        self.uc.mem_unmap(stub, PAGE)
        self.uc.reg_write(s390x_const.UC_S390X_REG_R1, 0)

    def lay_out_stack(self, top, entry, phdr, phentsize, phnum):
        """As the kernel does: the strings at the top, then the random bytes,
        the auxiliary vector, the environment and the argument vector."""
        def put(blob):
            nonlocal top
            top -= len(blob)
            self.uc.mem_write(top, blob)
            return top
        execfn = put(b"/usr/bin/az\0")
        environment = [put(s.encode() + b"\0") for s in reversed(ENVIRONMENT)][::-1]
        strings = [w.encode("utf-8", "surrogateescape") + b"\0" for w in self.words]
        arguments = [put(string) for string in reversed(strings)][::-1]
        self.argument_strings = [(a, a + len(string)) for a, string in zip(arguments, strings)]
        platform = put(self.arch["platform"].encode() + b"\0")
        random = put(bytes(range(16)))
        top &= ~15
        auxv = [(AT["PHDR"], phdr), (AT["PHENT"], phentsize), (AT["PHNUM"], phnum), (AT["PAGESZ"], PAGE),
                (AT["ENTRY"], entry), (AT["UID"], 0), (AT["EUID"], 0), (AT["GID"], 0), (AT["EGID"], 0),
                (AT["SECURE"], 0), (AT["RANDOM"], random), (AT["PLATFORM"], platform),
                (AT["HWCAP"], self.arch.get("hwcap", 0)), (AT["EXECFN"], execfn), (AT["SYSINFO_EHDR"], self.vdso),
                (AT["NULL"], 0)]
        words = [len(self.words), *arguments, 0, *environment, 0]
        for pair in auxv:
            words.extend(pair)
        if len(words) % 2:
            words.append(0)
        image = struct.pack(f"{self.order}{len(words)}{'I' if self.word == 4 else 'Q'}", *words)
        sp = (top - len(image)) & ~15
        self.uc.mem_write(sp, image)
        self.uc.reg_write(self.arch["sp"], sp)
        w = self.word
        self.argument_vector = (sp + w, sp + w + w * (len(self.words) + 1))
        environment_end = self.argument_vector[1] + w * (len(ENVIRONMENT) + 1)
        self.regions = [("the argument vector", *self.argument_vector),
                        ("the environment", self.argument_vector[1], environment_end),
                        ("the auxiliary vector", environment_end, top),
                        ("the vDSO", self.vdso, self.vdso + PAGE)]
        self.regions.append(("the environment's strings", environment[0], execfn))

    def is_own_code(self, pc):
        return any(start <= pc < end for start, end in self.own)

    def allowed(self, address, size):
        end = address + size
        if any(start <= address and end <= stop for start, stop in self.own):
            return True
        if self.main_sp is not None and self.main_sp - OWN_FRAMES_LIMIT <= address and \
                end <= self.main_sp + self.arch["above"]:
            return True
        if self.argument_vector[0] <= address and end <= self.argument_vector[1]:
            return True
        return any(start <= address and end <= stop for start, stop in self.argument_strings)

    def where(self, address):
        for name, start, end in self.regions:
            if start <= address < end:
                return name
        return "memory that is not az's"

    def on_main(self, uc, address, size, user_data):
        if self.main_sp is None:
            self.main_sp = uc.reg_read(self.arch["sp"])

    def on_access(self, uc, access, address, size, value, user_data):
        pc = uc.reg_read(self.arch["pc"])
        if access == unicorn.UC_MEM_FETCH:
            if self.is_own_code(pc) and not self.is_own_code(address) and address >= self.vdso:
                self.faults.append(f"the instruction at {pc:#x} runs code at {address:#x}, in {self.where(address)}")
            return
        if self.is_own_code(pc) and not self.allowed(address, size):
            kind = "writes" if access == unicorn.UC_MEM_WRITE else "reads"
            self.faults.append(f"the instruction at {pc:#x} {kind} {size} bytes at {address:#x}, "
                               f"in {self.where(address)}")

    def on_interrupt(self, uc, number, user_data):
        if number != self.arch["interrupt"]:
            pc = uc.reg_read(self.arch["pc"])
            self.faults.append(f"the instruction before {pc:#x} raised the CPU's exception {number}")
            uc.emu_stop()
        elif self.machine == 22:
            pc = uc.reg_read(self.arch["pc"])
            self.on_call(uc, uc.mem_read(pc, 2)[1] or uc.reg_read(self.arch["number"]))
            # Moving the program counter restarts the emulation, which must stop at the exit.
            if self.status is None:
                uc.reg_write(self.arch["pc"], pc + 2)
        else:
            self.on_call(uc)

    def on_call(self, uc, number=None, *_):
        if number is None or self.arch["interrupt"] is None:
            number = uc.reg_read(self.arch["number"])
        name = self.arch["calls"].get(number, f"system call {number}")
        a = [uc.reg_read(r) for r in self.arch["arguments"]]
        result = 0
        if name == "arch_prctl" and a[0] == 0x1002:
            uc.reg_write(x86_const.UC_X86_REG_FS_BASE, a[1])
        elif name == "set_tls":
            uc.reg_write(arm_const.UC_ARM_REG_C13_C0_3, a[0])
        elif name == "set_thread_area":
            self.set_thread_area(uc, a[0])
        elif name == "set_tid_address":
            result = 1
        elif name == "write":
            self.output += bytes(uc.mem_read(a[1], a[2]))
            result = a[2]
        elif name in ("exit", "exit_group"):
            self.status = a[0]
            uc.emu_stop()
        elif name != "rt_sigaction":
            result = -38  # ENOSYS
        self.calls.append(name)
        uc.reg_write(self.arch["result"], result & ((1 << 8 * self.word) - 1))

    def set_thread_area(self, uc, address):
        """i386's: a data segment of the thread's block, for %gs, in the first
        entry of the thread area (6) where the program asks for any."""
        entry, base, limit, _ = struct.unpack("<4I", uc.mem_read(address, 16))
        if entry == 0xffffffff:
            entry = 6
            uc.mem_write(address, struct.pack("<I", entry))
        self.describe_segment(entry, base, limit, 0xf2)

    def describe_segment(self, entry, base, limit, access):
        """An entry of i386's descriptor table: the access byte (present, its
        privilege, code or data) and 32-bit, in 4 KB units."""
        descriptor = (limit & 0xffff | (base & 0xffffff) << 16 | access << 40 | (limit >> 16 & 0xf) << 48
                      | 0xc << 52 | (base >> 24) << 56)
        self.uc.mem_write(GDT + 8 * entry, struct.pack("<Q", descriptor))

    def run(self):
        try:
            self.uc.emu_start(self.entry, 0, count=1_000_000)
        except unicorn.UcError as error:
            pc = self.uc.reg_read(self.arch["pc"])
            self.faults.append(f"the emulator stopped at {pc:#x}: {error}")
        if self.status is None and not self.faults:
            self.faults.append("az did not exit within a million instructions")
        if self.main_sp is None:
            self.faults.append(f"main, at {self.main:#x} by the map, was never reached")


def main(program, map_path, cases_path, documents, calls_path, targets_path, objects):
    own, entry_point = own_sections(map_path, objects)
    cases = json.load(open(cases_path, encoding="utf-8"))
    allowed = json.load(open(calls_path, encoding="utf-8"))["linux"]
    targets = json.load(open(targets_path, encoding="utf-8")).values()
    start_ups = {target["elf"]["machine"]: target["start_up"] for target in targets if "elf" in target}
    failed = 0
    for case in cases:
        process = Process(program, own, entry_point, case["words"], start_ups)
        process.run()
        if "document" in case:
            with open(os.path.join(documents, case["document"] + ".json"), "rb") as file:
                output, calls = file.read(), allowed["answer"]
        else:
            output, calls = b"", allowed["silence"]
        # musl's start-up, then az's own calls, then the exit.
        expected_calls = process.start_up + calls + ["exit_group"]
        problems = list(process.faults)
        if process.output != output:
            problems.append(f"printed {process.output!r}")
        if process.calls != expected_calls:
            problems.append(f"made the calls {' '.join(process.calls)}, not {' '.join(expected_calls)}")
        if process.status != 0:
            problems.append(f"exit status {process.status}")
        label = " ".join(repr(w) for w in case["words"]) or "(no words)"
        if problems:
            failed += 1
            print(f"az {label}:\n  " + "\n  ".join(problems[:10]))
        else:
            print(f"az {label}: every access of az's own code within bounds; calls: {' '.join(process.calls)}")
    print(f"{process.arch['name']}: {len(cases) - failed} of {len(cases)} runs watched without a fault; az's own "
          f"sections: {' '.join(f'{s:#x}-{e:#x}' for s, e in process.own)}")
    return 1 if failed else 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--unwatched"] and len(sys.argv) == 3:
        print(UNEMULATED.get(int(sys.argv[2]), ""))
        sys.exit(0)
    if len(sys.argv) < 8:
        sys.exit(__doc__)
    try:
        sys.exit(main(*sys.argv[1:7], sys.argv[7:]))
    except Refused as error:
        sys.exit(f"watch_memory: {error}")
