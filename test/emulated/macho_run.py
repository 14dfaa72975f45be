# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Runs a macOS az (arm64 or x86-64) under the Unicorn CPU emulator, as
macOS's loader starts it: the program's segments mapped at their
addresses, its fixups applied (chained fixups, or the symbol pointers of
the indirect symbol table), its imports bound to calls answered here, and
main, the entry point that LC_MAIN names, called with the argument vector,
an environment (empty unless given) and the loader's strings. A write goes
to the real descriptor that the program's descriptor stands for.

The calls must be exactly those of an answer (signal and then one write)
or of silence (none) that the table of allowed calls gives for macOS
(test/binaries/allowed_calls.json), or an answer without its last call
(signal alone); any other call, or any other order, is a fault, and so is
an instruction that the emulator cannot run.

  macho_run.py PROGRAM [WORD...]   runs the program once, on this process's
                                   standard output and error, and exits as
                                   the program did
  macho_run.py --serve             runs programs for a test suite: each
                                   request on standard input, a Unix socket,
                                   is a line of JSON with the descriptors
                                   for the program's standard output and
                                   error; each answer a line of JSON"""
import errno
import json
import os
import pathlib
import signal
import socket
import struct
import sys

import unicorn
from unicorn import arm64_const, x86_const

import macho

STACK_TOP = 0x7ff000000000
STACK_SIZE = 0x100000
EMPTY_STACK = bytes(STACK_SIZE)
CALLS = 0x7fff00000000  # a page of the imports' stand-ins, one slot each, and main's return
RETURN_SLOT = 0x100
INSTRUCTION_LIMIT = 1_000_000
SIGPIPE, SIG_DFL, SIG_IGN = 13, 0, 1
ALLOWED_CALLS = json.loads((pathlib.Path(__file__).resolve().parents[1] / "binaries/allowed_calls.json")
                           .read_text(encoding="utf-8"))["macos"]
ANSWERED_TRACES = (ALLOWED_CALLS["silence"], ALLOWED_CALLS["answer"][:-1], ALLOWED_CALLS["answer"])

CPUS = {
    "arm64": dict(mode=(unicorn.UC_ARCH_ARM64, unicorn.UC_MODE_ARM), page=0x4000, pc=arm64_const.UC_ARM64_REG_PC,
                  sp=arm64_const.UC_ARM64_REG_SP, link=arm64_const.UC_ARM64_REG_X30,
                  arguments=[getattr(arm64_const, f"UC_ARM64_REG_X{i}") for i in range(4)],
                  result=arm64_const.UC_ARM64_REG_X0),
    "x86_64": dict(mode=(unicorn.UC_ARCH_X86, unicorn.UC_MODE_64), page=0x1000, pc=x86_const.UC_X86_REG_RIP,
                   sp=x86_const.UC_X86_REG_RSP, link=None,
                   arguments=[x86_const.UC_X86_REG_RDI, x86_const.UC_X86_REG_RSI, x86_const.UC_X86_REG_RDX,
                              x86_const.UC_X86_REG_RCX],
                   result=x86_const.UC_X86_REG_RAX),
}
PROTECTION = {1: unicorn.UC_PROT_READ, 2: unicorn.UC_PROT_WRITE, 4: unicorn.UC_PROT_EXEC}


class Refused(Exception):
    pass


def chained_fixups(program, image_base):
    """(address, import name or None, rebased value) of each fixup of LC_DYLD_CHAINED_FIXUPS."""
    command = program.command("LC_DYLD_CHAINED_FIXUPS")
    if command is None:
        return []
    dataoff, _ = program.fields(command, "<II")
    data = program.data
    _, starts_offset, imports_offset, symbols_offset, imports_count, imports_format, _ = struct.unpack_from(
        "<7I", data, dataoff)
    if imports_format != 1:
        raise Refused(f"chained imports in format {imports_format}; only DYLD_CHAINED_IMPORT is read")
    names = []
    for index in range(imports_count):
        entry = struct.unpack_from("<I", data, dataoff + imports_offset + 4 * index)[0]
        offset = dataoff + symbols_offset + (entry >> 9)
        names.append(data[offset:data.index(b"\0", offset)].decode())
    fixups = []
    starts = dataoff + starts_offset
    segment_count = struct.unpack_from("<I", data, starts)[0]
    for segment_index in range(segment_count):
        info = struct.unpack_from("<I", data, starts + 4 + 4 * segment_index)[0]
        if info == 0:
            continue
        at = starts + info
        _, page_size, pointer_format, segment_offset, _, page_count = struct.unpack_from("<IHHQIH", data, at)
        if pointer_format not in (2, 6):  # DYLD_CHAINED_PTR_64, DYLD_CHAINED_PTR_64_OFFSET
            raise Refused(f"chained pointers in format {pointer_format}; only the 64-bit formats are read")
        segment = program.segments[segment_index]
        for page in range(page_count):
            start = struct.unpack_from("<H", data, at + 22 + 2 * page)[0]
            if start == 0xffff:
                continue
            offset = segment_offset + page * page_size + start
            while True:
                value = struct.unpack_from("<Q", data, segment.file_offset + offset - (segment.address - image_base))[0]
                address = image_base + offset
                if value >> 63:
                    fixups.append((address, names[value & 0xffffff], None))
                else:
                    target = value & 0xfffffffff
                    fixups.append((address, None, ((value >> 36) & 0xff) << 56 |
                                   (target + image_base if pointer_format == 6 else target)))
                step = (value >> 51) & 0xfff
                if step == 0:
                    break
                offset += 4 * step
    return fixups


class Image:
    """A program loaded once into an emulator, and its memory as loaded, so
    that each run starts from the same state."""

    def __init__(self, path):
        with open(path, "rb") as file:
            program = macho.Program(file.read(), path)
        self.cpu = CPUS[program.cpu]
        self.is_arm64 = program.cpu == "arm64"
        self.uc = unicorn.Uc(*self.cpu["mode"])
        self.entry = program.entry()
        self.imports = sorted(program.imports())
        self.slots = {name: CALLS + 4 * index for index, name in enumerate(self.imports)}
        self.names = {address: name for name, address in self.slots.items()}
        text = next(s for s in program.segments if s.name == "__TEXT")
        self.writable, protections = [], []
        for segment in program.segments:
            if segment.name == "__PAGEZERO":
                continue
            page = self.cpu["page"]
            size = (segment.size + page - 1) & ~(page - 1)
            self.uc.mem_map(segment.address, size, unicorn.UC_PROT_ALL)
            self.uc.mem_write(segment.address, program.data[segment.file_offset:segment.file_offset + segment.file_size])
            protections.append((segment.address, size, sum(
                p for bit, p in PROTECTION.items() if segment.protection & bit) or unicorn.UC_PROT_NONE))
            if segment.protection & 2:
                self.writable.append((segment.address, size))
        for address, name, value in chained_fixups(program, text.address):
            self.uc.mem_write(address, struct.pack("<Q", self.bind(name) if name else value))
        for address, name in program.pointer_slots():
            self.uc.mem_write(address, struct.pack("<Q", self.bind(name)))
        for address, size, protection in protections:
            self.uc.mem_protect(address, size, protection)
        self.pristine = [(address, bytes(self.uc.mem_read(address, size))) for address, size in self.writable]
        self.uc.mem_map(CALLS, 0x1000, unicorn.UC_PROT_READ | unicorn.UC_PROT_EXEC)
        self.uc.mem_map(STACK_TOP - STACK_SIZE, STACK_SIZE, unicorn.UC_PROT_READ | unicorn.UC_PROT_WRITE)
        self.uc.hook_add(unicorn.UC_HOOK_CODE, self.on_call, begin=CALLS, end=CALLS + 0xfff)
        self.start = self.uc.context_save()

    def bind(self, name):
        if name not in self.slots:
            raise Refused(f"a symbol pointer names {name}, which is not an import")
        return self.slots[name]

    def run(self, words, environment, descriptors):
        """Runs main with the words (bytes, word 0 first); descriptors maps the
        program's descriptors to real ones. Gives the exit status (None when
        a signal ended it), the signal, the calls and the faults."""
        uc = self.uc
        uc.context_restore(self.start)
        # Each run starts as a new process would: data as loaded, and a stack with nothing of the last run.
        for address, data in self.pristine:
            uc.mem_write(address, data)
        uc.mem_write(STACK_TOP - STACK_SIZE, EMPTY_STACK)
        self.run_state = dict(calls=[], faults=[], status=None, signal=0, descriptors=descriptors, sigpipe=SIG_DFL)
        top = STACK_TOP

        def put(blob):
            nonlocal top
            top -= len(blob)
            uc.mem_write(top, blob)
            return top
        path = words[0] if words else b"az"
        apple = [put(b"executable_path=" + path + b"\0")]
        environment_strings = [put(e + b"\0") for e in reversed(environment)][::-1]
        arguments = [put(w + b"\0") for w in reversed(words)][::-1]
        vectors = [*arguments, 0, *environment_strings, 0, *apple, 0]
        top = (top - 8 * len(vectors)) & ~15
        uc.mem_write(top, struct.pack(f"<{len(vectors)}Q", *vectors))
        argv, envp = top, top + 8 * (len(arguments) + 1)
        apple_vector = envp + 8 * (len(environment_strings) + 1)
        for register, value in zip(self.cpu["arguments"], (len(arguments), argv, envp, apple_vector)):
            uc.reg_write(register, value)
        sp = (top - 64) & ~15
        if self.is_arm64:
            uc.reg_write(self.cpu["link"], CALLS + RETURN_SLOT)
            uc.reg_write(arm64_const.UC_ARM64_REG_CPACR_EL1, 0x300000)  # floating point and SIMD on
        else:
            sp -= 8
            uc.mem_write(sp, struct.pack("<Q", CALLS + RETURN_SLOT))
        uc.reg_write(self.cpu["sp"], sp)
        try:
            uc.emu_start(self.entry, CALLS + RETURN_SLOT + 4, count=INSTRUCTION_LIMIT)
        except unicorn.UcError as error:
            self.fault(f"the emulator stopped at {uc.reg_read(self.cpu['pc']):#x}: {error}")
        state = self.run_state
        if state["status"] is None and not state["signal"] and not state["faults"]:
            self.fault(f"the program did not return from main within {INSTRUCTION_LIMIT} instructions")
        if state["calls"] not in ANSWERED_TRACES:
            self.fault(f"the calls were {' '.join(state['calls']) or 'none'}; "
                       f"{' or '.join(' '.join(calls) or 'none' for calls in ANSWERED_TRACES)} are allowed")
        return state

    def fault(self, text):
        self.run_state["faults"].append(text)
        self.uc.emu_stop()

    def return_from_call(self, result):
        uc = self.uc
        uc.reg_write(self.cpu["result"], result & 0xffffffffffffffff)
        if self.is_arm64:
            uc.reg_write(self.cpu["pc"], uc.reg_read(self.cpu["link"]))
        else:
            sp = uc.reg_read(self.cpu["sp"])
            uc.reg_write(self.cpu["pc"], struct.unpack("<Q", uc.mem_read(sp, 8))[0])
            uc.reg_write(self.cpu["sp"], sp + 8)

    def on_call(self, uc, address, size, user_data):
        state = self.run_state
        a = [uc.reg_read(r) for r in self.cpu["arguments"]]
        if address == CALLS + RETURN_SLOT:
            state["status"] = uc.reg_read(self.cpu["result"]) & 0xff
            uc.emu_stop()
            return
        name = self.names.get(address)
        if name is None:
            self.fault(f"the program jumped to {address:#x}, where no import stands")
            return
        state["calls"].append(name.lstrip("_"))
        if name == "_signal":
            previous = state["sigpipe"] if a[0] == SIGPIPE else SIG_DFL
            if a[0] == SIGPIPE:
                state["sigpipe"] = a[1]
            self.return_from_call(previous)
        elif name == "_write":
            data = bytes(uc.mem_read(a[1], a[2]))
            fd = state["descriptors"].get(a[0] & 0xffffffff)
            try:
                if fd is None:
                    raise OSError(errno.EBADF, "no such descriptor")
                self.return_from_call(os.write(fd, data))
            except OSError as error:
                if error.errno == errno.EPIPE and state["sigpipe"] != SIG_IGN:
                    state["signal"] = SIGPIPE
                    uc.emu_stop()
                else:
                    self.return_from_call(-1)
        else:
            self.fault(f"the program called {name}, which this loader does not answer")


class Loader:
    def __init__(self):
        self.images = {}

    def image(self, path):
        key = (os.path.realpath(path), os.stat(path).st_mtime_ns)
        if key not in self.images:
            self.images[key] = Image(path)
        return self.images[key]

    def run(self, path, words, environment, descriptors):
        try:
            return self.image(path).run(words, environment, descriptors)
        except (OSError, Refused, macho.MachOError, struct.error, StopIteration) as error:
            return dict(calls=[], faults=[f"{path}: {error}"], status=None, signal=0)


def receive(connection):
    """One request and its descriptors, or None at the end."""
    data, descriptors, _, _ = socket.recv_fds(connection, 1 << 16, 2)
    if not data:
        return None
    while not data.endswith(b"\n"):
        more = connection.recv(1 << 20)
        if not more:
            raise Refused("the request ended before its line")
        data += more
    return json.loads(data), descriptors


def serve():
    connection = socket.socket(fileno=0)
    loader = Loader()
    while True:
        request = receive(connection)
        if request is None:
            return 0
        fields, received = request
        names = ([1] if fields["stdout"] else []) + [2]
        descriptors = dict(zip(names, received))
        state = loader.run(fields["program"], [bytes.fromhex(w) for w in fields["argv"]],
                           [bytes.fromhex(e) for e in fields["environment"]], descriptors)
        for fd in received:
            os.close(fd)
        answer = {"exit_code": state["status"], "signal": state["signal"], "faults": state["faults"],
                  "calls": state["calls"]}
        connection.sendall(json.dumps(answer).encode() + b"\n")


def run_once(path, words):
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    state = Loader().run(path, [os.fsencode(path), *map(os.fsencode, words)], [], {1: 1, 2: 2})
    for fault in state["faults"]:
        print(f"macho_run: {fault}", file=sys.stderr)
    if state["faults"]:
        return 125
    if state["signal"]:
        signal.signal(state["signal"], signal.SIG_DFL)
        os.kill(os.getpid(), state["signal"])
    return state["status"]


if __name__ == "__main__":
    if sys.argv[1:2] == ["--serve"]:
        sys.exit(serve())
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(run_once(sys.argv[1], sys.argv[2:]))
