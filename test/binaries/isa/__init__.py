# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""What the checks know of each instruction set, one module for each, named
by the "isa" of a row of the table of targets (targets.json):
  check(...)               the rules of the machine-code check, over the
                           instructions as the toolchain's objdump prints them
  ABI_DEFINED, ABI_TAKEN   the symbols that the calling convention makes the
                           compiler define or take, which reach nothing
  WATCH                    the emulator's description for the memory watch
                           (Unicorn's CPU and mode, the registers, the number
                           of the exception of a system call or, where None,
                           the instruction of one, the bytes above main's stack
                           pointer that are its own, the system calls' numbers),
                           with prepare(process), thread_pointer(process, name,
                           arguments) and on_interrupt(process) where the CPU
                           needs them; or UNWATCHED: why the emulator cannot
                           run it
and beside the module, NAME.h, the snippets of the planted faults that only
the CPU's own instructions can make. The modules import neither Unicorn nor
anything else, so that configure can ask any Python for what they say."""
import importlib
import pathlib

FOLDER = pathlib.Path(__file__).parent


class Unknown(Exception):
    pass


def load(name):
    """The module of the instruction set, or Unknown, naming it."""
    if not name or name.startswith("_") or not (FOLDER / f"{name}.py").is_file():
        raise Unknown(f"the checks do not know the instruction set '{name}': what they know of one is in "
                      f"{FOLDER}/NAME.py and NAME.h")
    return importlib.import_module(f"{__name__}.{name}")
