# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Fails unless a macOS az is what macOS's kernel and loader take: a
position-independent 64-bit executable for the CPU given, with __PAGEZERO
over the first 4 GiB, its entry point in LC_MAIN, /usr/lib/dyld as its
loader, a build-version command for macOS with the deployment target
given, /usr/lib/libSystem.B.dylib as its one library and no run path,
exactly the imports given, all from that library; and an ad-hoc code
signature whose page hashes are those of the file, recomputed here.
Usage: check_macho.py [--change-byte OFFSET] PROGRAM CPU DEPLOYMENT_TARGET IMPORTS
       (IMPORTS: the names, separated by commas; --change-byte checks the
       program with the byte at OFFSET changed, as after its signature)"""
import hashlib
import struct
import sys

import macho

SYSTEM_LIBRARY = "/usr/lib/libSystem.B.dylib"
PAGE_ZERO_SIZE = 1 << 32
REQUIRED = ("LC_SEGMENT_64", "LC_MAIN", "LC_LOAD_DYLINKER", "LC_BUILD_VERSION", "LC_LOAD_DYLIB", "LC_SYMTAB",
            "LC_DYSYMTAB", "LC_UUID", "LC_CODE_SIGNATURE")
REFUSED = ("LC_RPATH", "LC_LOAD_WEAK_DYLIB", "LC_REEXPORT_DYLIB", "LC_LOAD_UPWARD_DYLIB", "LC_DYLD_ENVIRONMENT",
           "LC_UNIXTHREAD", "LC_THREAD", "LC_VERSION_MIN_MACOSX")


def shape_faults(program, cpu, target, imports):
    faults = []
    if program.cpu != cpu:
        faults.append(f"it is for {program.cpu}, not {cpu}")
    if program.filetype != macho.MH_EXECUTE or not program.flags & macho.MH_PIE:
        faults.append("it is not a position-independent executable")
    names = [c.name for c in program.commands]
    faults += [f"it has no {name}" for name in REQUIRED if name not in names]
    faults += [f"it has {name}" for name in REFUSED if name in names]
    zero = program.segments[0] if program.segments else None
    if not zero or zero.name != "__PAGEZERO" or zero.address != 0 or zero.size != PAGE_ZERO_SIZE or \
            zero.protection or zero.max_protection or zero.file_size:
        faults.append("its first segment is not __PAGEZERO: 4 GiB at address 0, with no access and no bytes")
    dylinker = program.command("LC_LOAD_DYLINKER")
    if dylinker and program.string_of(dylinker, 8) != "/usr/lib/dyld":
        faults.append(f"its loader is {program.string_of(dylinker, 8)}, not /usr/lib/dyld")
    build = program.command("LC_BUILD_VERSION")
    if build:
        platform, minos, _, _ = program.fields(build, "<IIII")
        if platform != macho.PLATFORM_MACOS or macho.version(minos) != target:
            faults.append(f"its build version is platform {platform}, macOS {macho.version(minos)}, "
                          f"not macOS {target}")
    if program.libraries != [SYSTEM_LIBRARY]:
        faults.append(f"it loads {program.libraries or 'no library'}, not {SYSTEM_LIBRARY} alone")
    found = program.imports()
    if sorted(found) != sorted(imports) or set(found.values()) - {SYSTEM_LIBRARY}:
        faults.append(f"it imports {', '.join(f'{n} from {l}' for n, l in sorted(found.items())) or 'nothing'}, "
                      f"not exactly {', '.join(imports)} from {SYSTEM_LIBRARY}")
    return faults


def signature_faults(program):
    """The code directory's page hashes against the file's own pages."""
    faults = []
    signature_offset, directory = program.code_signature()
    if directory.hash_type != macho.CS_HASHTYPE_SHA256 or directory.hash_size != 32:
        faults.append(f"its code directory hashes with type {directory.hash_type}, not SHA-256")
        return faults
    if not directory.flags & macho.CS_ADHOC:
        faults.append("its signature is not ad hoc")
    if directory.code_limit != signature_offset:
        faults.append(f"its signature covers {directory.code_limit} bytes, where the signature starts at "
                      f"{signature_offset}")
    pages = -(-directory.code_limit // directory.page_size)
    if directory.code_slots != pages:
        faults.append(f"its code directory has {directory.code_slots} page hashes for {pages} pages")
    for index, expected in enumerate(directory.hashes):
        page = program.data[index * directory.page_size:min((index + 1) * directory.page_size,
                                                            directory.code_limit)]
        if hashlib.sha256(page).digest() != expected:
            faults.append(f"the hash of page {index} (bytes {index * directory.page_size} on) is not the page's")
    text = next((s for s in program.segments if s.name == "__TEXT"), None)
    if directory.exec_segment is None or text is None or \
            directory.exec_segment[:2] != (text.file_offset, text.file_size) or \
            not directory.exec_segment[2] & macho.CS_EXECSEG_MAIN_BINARY:
        faults.append("its code directory does not name __TEXT as the main program's executable segment")
    return faults


def main(path, cpu, target, imports, changed_byte=None):
    with open(path, "rb") as file:
        data = bytearray(file.read())
    if changed_byte is not None:
        data[changed_byte] ^= 0xff
    program = macho.Program(bytes(data), path)
    faults = shape_faults(program, cpu, target, imports)
    if not faults:
        faults = signature_faults(program)
    if faults:
        print(f"{path} is not a macOS program that the loader takes:\n  " + "\n  ".join(faults))
        return 1
    _, directory = program.code_signature()
    print(f"{path}: {cpu} executable for macOS {target}, entry at {program.entry():#x}, /usr/lib/dyld, "
          f"{SYSTEM_LIBRARY} alone, importing {', '.join(sorted(imports))}; ad-hoc signature "
          f"({directory.identifier}), {directory.code_slots} page hashes verified")
    return 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    changed = None
    if arguments[:1] == ["--change-byte"] and len(arguments) > 1:
        changed = int(arguments[1])
        arguments = arguments[2:]
    if len(arguments) != 4:
        sys.exit(__doc__)
    try:
        sys.exit(main(arguments[0], arguments[1], arguments[2], sorted(filter(None, arguments[3].split(","))),
                      changed))
    except (macho.MachOError, struct.error, ValueError) as error:
        sys.exit(f"check_macho: {error}")
