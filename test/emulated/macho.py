# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""A reader of 64-bit Mach-O programs, as macOS's kernel and loader read
them: the header, the load commands, the segments and sections, the
symbol tables and the code signature's blobs. Shared by the check of the
program's shape and by the loader that runs it under a CPU emulator."""
import dataclasses
import struct

MAGIC_64 = 0xfeedfacf
FAT_MAGIC = 0xcafebabe
CPU_X86_64 = 0x01000007
CPU_ARM64 = 0x0100000c
CPUS = {CPU_X86_64: "x86_64", CPU_ARM64: "arm64"}
MH_EXECUTE = 2
MH_PIE = 0x200000

LC_REQ_DYLD = 0x80000000
LC = {0x2: "LC_SYMTAB", 0xb: "LC_DYSYMTAB", 0xc: "LC_LOAD_DYLIB", 0xe: "LC_LOAD_DYLINKER",
      0x18 | LC_REQ_DYLD: "LC_LOAD_WEAK_DYLIB", 0x19: "LC_SEGMENT_64", 0x1b: "LC_UUID",
      0x1c | LC_REQ_DYLD: "LC_RPATH", 0x1d: "LC_CODE_SIGNATURE", 0x1f | LC_REQ_DYLD: "LC_REEXPORT_DYLIB",
      0x22: "LC_DYLD_INFO", 0x22 | LC_REQ_DYLD: "LC_DYLD_INFO_ONLY", 0x23 | LC_REQ_DYLD: "LC_LOAD_UPWARD_DYLIB",
      0x24: "LC_VERSION_MIN_MACOSX", 0x26: "LC_FUNCTION_STARTS", 0x27: "LC_DYLD_ENVIRONMENT",
      0x28 | LC_REQ_DYLD: "LC_MAIN", 0x29: "LC_DATA_IN_CODE", 0x2a: "LC_SOURCE_VERSION",
      0x32: "LC_BUILD_VERSION", 0x33 | LC_REQ_DYLD: "LC_DYLD_EXPORTS_TRIE",
      0x34 | LC_REQ_DYLD: "LC_DYLD_CHAINED_FIXUPS", 0x5: "LC_UNIXTHREAD", 0x4: "LC_THREAD"}
PLATFORM_MACOS = 1

S_NON_LAZY_SYMBOL_POINTERS = 0x6
S_LAZY_SYMBOL_POINTERS = 0x7
N_EXT, N_TYPE, N_UNDF = 0x01, 0x0e, 0x0

CSMAGIC_EMBEDDED_SIGNATURE = 0xfade0cc0
CSMAGIC_CODEDIRECTORY = 0xfade0c02
CSSLOT_CODEDIRECTORY = 0
CS_HASHTYPE_SHA256 = 2
CS_ADHOC = 0x2
CS_LINKER_SIGNED = 0x20000
CS_EXECSEG_MAIN_BINARY = 0x1


class MachOError(Exception):
    pass


@dataclasses.dataclass
class Section:
    segment: str
    name: str
    address: int
    size: int
    offset: int
    flags: int
    reserved1: int


@dataclasses.dataclass
class Segment:
    name: str
    address: int
    size: int
    file_offset: int
    file_size: int
    max_protection: int
    protection: int
    sections: list


@dataclasses.dataclass
class Command:
    kind: int
    offset: int
    size: int

    @property
    def name(self):
        return LC.get(self.kind, f"load command {self.kind:#x}")


def version(packed):
    """A version packed as xxxx.yy.zz, as text."""
    text = f"{packed >> 16}.{(packed >> 8) & 0xff}"
    return text + (f".{packed & 0xff}" if packed & 0xff else "")


def _string(data, offset):
    end = data.index(b"\0", offset)
    return data[offset:end].decode("utf-8", "replace")


class Program:
    def __init__(self, data, path="the program"):
        if len(data) < 32:
            raise MachOError(f"{path} is too short for a Mach-O header")
        if struct.unpack_from(">I", data)[0] == FAT_MAGIC:
            raise MachOError(f"{path} is a universal file; one program a CPU is expected")
        magic, cpu, _, self.filetype, ncmds, sizeofcmds, self.flags, _ = struct.unpack_from("<IiiIIIII", data)
        if magic != MAGIC_64:
            raise MachOError(f"{path} is not a 64-bit Mach-O file")
        if cpu & 0xffffffff not in CPUS:
            raise MachOError(f"{path} is for CPU type {cpu:#x}, neither x86-64 nor arm64")
        self.data, self.path, self.cpu = data, path, CPUS[cpu & 0xffffffff]
        self.commands, self.segments = [], []
        offset = 32
        for _ in range(ncmds):
            kind, size = struct.unpack_from("<II", data, offset)
            if size < 8 or offset + size > 32 + sizeofcmds:
                raise MachOError(f"{path}: a load command runs past the commands' end")
            self.commands.append(Command(kind, offset, size))
            if kind == 0x19:
                self.segments.append(self._segment(offset))
            offset += size

    def _segment(self, offset):
        name, vmaddr, vmsize, fileoff, filesize, maxprot, initprot, nsects, _ = struct.unpack_from(
            "<16sQQQQiiII", self.data, offset + 8)
        sections = []
        for index in range(nsects):
            (sectname, segname, addr, size, file_offset, _, _, _, flags, reserved1, _, _) = struct.unpack_from(
                "<16s16sQQIIIIIIII", self.data, offset + 72 + 80 * index)
            sections.append(Section(segname.rstrip(b"\0").decode(), sectname.rstrip(b"\0").decode(), addr, size,
                                    file_offset, flags, reserved1))
        return Segment(name.rstrip(b"\0").decode(), vmaddr, vmsize, fileoff, filesize, maxprot, initprot, sections)

    def command(self, name):
        """The one load command of that name, or None; two of them is an error."""
        found = [c for c in self.commands if c.name == name]
        if len(found) > 1:
            raise MachOError(f"{self.path} has {len(found)} {name} commands")
        return found[0] if found else None

    def fields(self, command, layout):
        return struct.unpack_from(layout, self.data, command.offset + 8)

    def string_of(self, command, at):
        """A string that a load command holds at an offset from its start."""
        offset = struct.unpack_from("<I", self.data, command.offset + at)[0]
        return _string(self.data[command.offset:command.offset + command.size], offset)

    @property
    def libraries(self):
        return [self.string_of(c, 8) for c in self.commands
                if c.name in ("LC_LOAD_DYLIB", "LC_LOAD_WEAK_DYLIB", "LC_REEXPORT_DYLIB", "LC_LOAD_UPWARD_DYLIB")]

    def entry(self):
        main = self.command("LC_MAIN")
        if main is None:
            raise MachOError(f"{self.path} has no LC_MAIN")
        text = next((s for s in self.segments if s.name == "__TEXT"), None)
        if text is None:
            raise MachOError(f"{self.path} has no __TEXT segment")
        return text.address + self.fields(main, "<QQ")[0]

    def symbols(self):
        """(name, type, section, description, value) of each entry of the symbol table."""
        symtab = self.command("LC_SYMTAB")
        if symtab is None:
            return []
        symoff, nsyms, stroff, _ = self.fields(symtab, "<IIII")
        result = []
        for index in range(nsyms):
            strx, n_type, n_sect, n_desc, n_value = struct.unpack_from("<IBBHQ", self.data, symoff + 16 * index)
            result.append((_string(self.data, stroff + strx), n_type, n_sect, n_desc, n_value))
        return result

    def imports(self):
        """The undefined external symbols, each with the library that its ordinal names."""
        libraries = self.libraries
        found = {}
        for name, n_type, _, n_desc, _ in self.symbols():
            if n_type & N_EXT and n_type & N_TYPE == N_UNDF:
                ordinal = n_desc >> 8
                found[name] = libraries[ordinal - 1] if 0 < ordinal <= len(libraries) else f"ordinal {ordinal}"
        return found

    def pointer_slots(self):
        """The symbol pointer sections' slots, each as (address, the symbol's name), from the indirect
        symbol table, as the loader binds them."""
        dysymtab = self.command("LC_DYSYMTAB")
        if dysymtab is None:
            return []
        indirect_offset, indirect_count = self.fields(dysymtab, "<18I")[12:14]
        symbols = self.symbols()
        slots = []
        for segment in self.segments:
            for section in segment.sections:
                if section.flags & 0xff not in (S_NON_LAZY_SYMBOL_POINTERS, S_LAZY_SYMBOL_POINTERS):
                    continue
                for index in range(section.size // 8):
                    if section.reserved1 + index >= indirect_count:
                        raise MachOError(f"{self.path}: {section.name} has more slots than indirect symbols")
                    symbol = struct.unpack_from("<I", self.data, indirect_offset + 4 * (section.reserved1 + index))[0]
                    name = symbols[symbol][0] if symbol < len(symbols) else None
                    slots.append((section.address + 8 * index, name))
        return slots

    def code_signature(self):
        """The code directory of the embedded signature, and its page hashes."""
        command = self.command("LC_CODE_SIGNATURE")
        if command is None:
            raise MachOError(f"{self.path} has no LC_CODE_SIGNATURE")
        dataoff, datasize = self.fields(command, "<II")
        blob = self.data[dataoff:dataoff + datasize]
        magic, length, count = struct.unpack_from(">III", blob)
        if magic != CSMAGIC_EMBEDDED_SIGNATURE or length > datasize:
            raise MachOError(f"{self.path}: the code signature is no embedded signature")
        for index in range(count):
            slot, offset = struct.unpack_from(">II", blob, 12 + 8 * index)
            if slot == CSSLOT_CODEDIRECTORY:
                return dataoff, CodeDirectory(blob, offset)
        raise MachOError(f"{self.path}: the code signature has no code directory")


class CodeDirectory:
    def __init__(self, blob, offset):
        (magic, self.length, self.version, self.flags, self.hash_offset, self.ident_offset,
         self.special_slots, self.code_slots, self.code_limit, self.hash_size, self.hash_type, _,
         page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", blob, offset)
        if magic != CSMAGIC_CODEDIRECTORY:
            raise MachOError("the signature's code directory has the wrong magic number")
        self.page_size = 1 << page_shift
        self.identifier = _string(blob, offset + self.ident_offset)
        self.exec_segment = None
        if self.version >= 0x20400:
            self.exec_segment = struct.unpack_from(">QQQ", blob, offset + 64)
        self.hashes = [blob[offset + self.hash_offset + i * self.hash_size:
                            offset + self.hash_offset + (i + 1) * self.hash_size] for i in range(self.code_slots)]
