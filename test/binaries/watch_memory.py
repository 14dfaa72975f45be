# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Runs a static Linux az instruction by instruction under the Unicorn CPU
emulator, as the module of its instruction set describes the CPU
(isa/ISA.py: WATCH), in a process image laid out as the kernel lays it out
(argument vector, environment, auxiliary vector, a vDSO page), and watches
every memory access that an instruction of az's own code makes: each must
lie in az's own sections, in its own stack frames (below the stack pointer
at main's entry, and above it what the calling convention gives main: the
return address, i386's arguments, IBM Z's save area), in the argument
vector or in one of its strings. The environment, the auxiliary vector,
the vDSO, the C library's data and the program's other sections are out of
bounds. Standard output must be the bytes of the document that each case
names (DOCUMENTS/NAME.json), or nothing where it names none, and the system
calls exactly musl's start-up calls of the program's row of the table of
targets (whose ELF machine the program's must be), then those of an answer
or of silence that the table of allowed calls gives for Linux, then
exit_group.

The linker's map tells which sections are az's own (those of the object
files given) and where main is, since the program itself is stripped.
Usage: watch_memory.py TARGET PROGRAM MAP CASES.json DOCUMENTS ALLOWED_CALLS.json TARGETS.json OBJECT...
       (TARGET: the program's row of TARGETS.json)
CASES.json: [{"words": [...], "document": "version"}, {"words": [...]}, ...]
"""
import importlib
import json
import os
import re
import struct
import sys

import unicorn
from elftools.common.exceptions import ELFError
from elftools.elf.elffile import ELFFile
from elftools.elf.enums import ENUM_E_MACHINE

import isa

PAGE = 0x1000
STACK_SIZE = 0x100000
# Where the kernel puts the stack's top and the vDSO, for 64-bit and 32-bit programs.
STACK_TOP = {8: 0x7ffffffff000, 4: 0xbf000000}
VDSO = {8: 0x7ffff7ffd000, 4: 0xb7ffd000}
# The environment that az must not read, and the vDSO that it must not call.
ENVIRONMENT = ["HOME=/root", "PATH=/usr/bin:/bin", "AZ_SECRET=do not read", "LANG=C.UTF-8"]
OWN_FRAMES_LIMIT = 0x10000  # how far below main's stack pointer its own frames may reach

AT = {"NULL": 0, "PHDR": 3, "PHENT": 4, "PHNUM": 5, "PAGESZ": 6, "ENTRY": 9, "UID": 11, "EUID": 12, "GID": 13,
      "EGID": 14, "PLATFORM": 15, "HWCAP": 16, "SECURE": 23, "RANDOM": 25, "EXECFN": 31, "SYSINFO_EHDR": 33}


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
    def __init__(self, program, own, main, words, target, row):
        try:
            with open(program, "rb") as file:
                elf = ELFFile(file)
                header = elf.header
                segments = [(segment["p_type"], segment["p_offset"], segment["p_vaddr"], segment["p_memsz"],
                             segment.data()) for segment in elf.iter_segments()]
        except ELFError as error:
            raise Refused(f"{program} is not an ELF program: {error}")
        self.word = elf.elfclass // 8
        self.order = "<" if elf.little_endian else ">"
        entry, phoff, phentsize, phnum = header.e_entry, header.e_phoff, header.e_phentsize, header.e_phnum
        # pyelftools names the machines it knows and gives the number of any other.
        machine = ENUM_E_MACHINE.get(header.e_machine, header.e_machine)
        if header.e_type != "ET_EXEC" or machine != row["elf"]["machine"]:
            raise Refused(f"{program} is not a static executable of ELF machine {row['elf']['machine']}, "
                          f"{target}'s (it is of ELF machine {machine})")
        try:
            self.rules = isa.load(row["isa"])
        except isa.Unknown as error:
            raise Refused(f"{program}, of {target}: {error}")
        if not hasattr(self.rules, "WATCH"):
            raise Refused(f"{program} is not watched: {getattr(self.rules, 'UNWATCHED', 'its module has no WATCH')}")
        self.arch = self.rules.WATCH
        self.start_up = row["start_up"]
        self.constants = importlib.import_module(f"unicorn.{self.arch['arch'].lower()}_const")
        self.uc = unicorn.Uc(getattr(unicorn, f"UC_ARCH_{self.arch['arch']}"),
                             getattr(unicorn, f"UC_MODE_{self.arch['mode']}"))
        self.pc, self.sp, self.number, self.result = (self.register(self.arch[r])
                                                      for r in ("pc", "sp", "number", "result"))
        self.arguments = [self.register(r) for r in self.arch["arguments"]]
        self.main = main
        self.output, self.calls, self.faults = b"", [], []
        self.main_sp = None
        self.status = None
        self.words = ["az", *words]
        self.vdso = VDSO[self.word]

        phdr, loaded = None, []
        for p_type, offset, vaddr, memsz, contents in segments:
            if p_type == "PT_INTERP":
                raise Refused(f"{program} has a program interpreter: only static programs are watched")
            if p_type == "PT_PHDR":
                phdr = vaddr
            if p_type != "PT_LOAD":
                continue
            start, end = vaddr & ~(PAGE - 1), (vaddr + memsz + PAGE - 1) & ~(PAGE - 1)
            self.uc.mem_map(start, end - start, unicorn.UC_PROT_ALL)
            loaded.append((vaddr, vaddr + memsz))
            self.uc.mem_write(vaddr, contents)
            if phdr is None and offset == 0:
                phdr = vaddr + phoff
        # Sections that are not loaded (comments, notes) have no address in the process.
        self.own = [(s, e) for s, e in own if any(ls <= s and e <= le for ls, le in loaded)]
        self.uc.mem_map(self.vdso, PAGE, unicorn.UC_PROT_READ | unicorn.UC_PROT_EXEC)
        self.uc.mem_write(self.vdso, b"\x7fELF")
        self.stack_top = STACK_TOP[self.word]
        self.uc.mem_map(self.stack_top - STACK_SIZE, STACK_SIZE, unicorn.UC_PROT_READ | unicorn.UC_PROT_WRITE)
        self.lay_out_stack(self.stack_top, entry, phdr, phentsize, phnum)
        if hasattr(self.rules, "prepare"):
            self.rules.prepare(self)
        self.uc.reg_write(self.pc, entry)

        self.uc.hook_add(unicorn.UC_HOOK_MEM_READ | unicorn.UC_HOOK_MEM_WRITE | unicorn.UC_HOOK_MEM_FETCH,
                         self.on_access)
        self.uc.hook_add(unicorn.UC_HOOK_CODE, self.on_main, begin=main, end=main)
        if self.arch["interrupt"] is None:
            # The instruction goes by position, after the user data and the range: Unicorn 2.0 names that
            # parameter arg1, 2.1 aux1.
            instruction = getattr(self.constants, f"UC_{self.arch['arch']}_INS_{self.arch['instruction']}")
            self.uc.hook_add(unicorn.UC_HOOK_INSN, self.on_call, None, 1, 0, instruction)
        else:
            self.uc.hook_add(unicorn.UC_HOOK_INTR, self.on_interrupt)
        self.entry = entry

    def register(self, name):
        """Unicorn's number of the CPU's register of that name."""
        return getattr(self.constants, f"UC_{self.arch['arch']}_REG_{name}")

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
        self.uc.reg_write(self.sp, sp)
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
            self.main_sp = uc.reg_read(self.sp)

    def on_access(self, uc, access, address, size, value, user_data):
        pc = uc.reg_read(self.pc)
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
            pc = uc.reg_read(self.pc)
            self.faults.append(f"the instruction before {pc:#x} raised the CPU's exception {number}")
            uc.emu_stop()
        elif hasattr(self.rules, "on_interrupt"):
            self.rules.on_interrupt(self)
        else:
            self.on_call(uc)

    def on_call(self, uc, number=None, *_):
        if number is None or self.arch["interrupt"] is None:
            number = uc.reg_read(self.number)
        name = self.arch["calls"].get(number, f"system call {number}")
        a = [uc.reg_read(r) for r in self.arguments]
        result = 0
        if name == "set_tid_address":
            result = 1
        elif name == "write":
            self.output += bytes(uc.mem_read(a[1], a[2]))
            result = a[2]
        elif name in ("exit", "exit_group"):
            self.status = a[0]
            uc.emu_stop()
        elif name != "rt_sigaction" and not self.sets_thread_pointer(name, a):
            result = -38  # ENOSYS
        self.calls.append(name)
        uc.reg_write(self.result, result & ((1 << 8 * self.word) - 1))

    def sets_thread_pointer(self, name, arguments):
        """Whether the call is the one that sets the thread pointer, which
        the instruction set's module then sets as the kernel does."""
        return hasattr(self.rules, "thread_pointer") and self.rules.thread_pointer(self, name, arguments)

    def run(self):
        try:
            self.uc.emu_start(self.entry, 0, count=1_000_000)
        except unicorn.UcError as error:
            pc = self.uc.reg_read(self.pc)
            self.faults.append(f"the emulator stopped at {pc:#x}: {error}")
        if self.status is None and not self.faults:
            self.faults.append("az did not exit within a million instructions")
        if self.main_sp is None:
            self.faults.append(f"main, at {self.main:#x} by the map, was never reached")


def main(target, program, map_path, cases_path, documents, calls_path, targets_path, objects):
    own, entry_point = own_sections(map_path, objects)
    cases = json.load(open(cases_path, encoding="utf-8"))
    allowed = json.load(open(calls_path, encoding="utf-8"))["linux"]
    row = json.load(open(targets_path, encoding="utf-8")).get(target)
    if row is None or row.get("system") != "Linux":
        raise Refused(f"{targets_path} has no row of a Linux target {target}")
    failed = 0
    for case in cases:
        process = Process(program, own, entry_point, case["words"], target, row)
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
    print(f"{target} ({row['isa']}): {len(cases) - failed} of {len(cases)} runs watched without a fault; az's own "
          f"sections: {' '.join(f'{s:#x}-{e:#x}' for s, e in process.own)}")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 9:
        sys.exit(__doc__)
    try:
        sys.exit(main(*sys.argv[1:8], sys.argv[8:]))
    except Refused as error:
        sys.exit(f"watch_memory: {error}")
