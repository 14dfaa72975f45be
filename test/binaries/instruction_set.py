# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""What the checks know of an instruction set (isa/ISA.py), for configure:
a JSON object of the symbols that its calling convention makes the compiler
define and take (abi_defined, abi_taken: each a CMake list), the header of its planted faults'
snippets (snippets), and why the memory watch cannot run its programs
(unwatched, "" where it can); or a stop that names an instruction set that
the checks do not know.
Usage: instruction_set.py ISA"""
import json
import sys

import isa

if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        rules = isa.load(sys.argv[1])
    except isa.Unknown as error:
        sys.exit(f"instruction_set: {error}")
    snippets = isa.FOLDER / f"{sys.argv[1]}.h"
    if not snippets.is_file():
        sys.exit(f"instruction_set: {snippets}, the planted faults' snippets of {sys.argv[1]}, is missing")
    if not hasattr(rules, "WATCH") and not hasattr(rules, "UNWATCHED"):
        sys.exit(f"instruction_set: {rules.__file__} gives neither the memory watch's description (WATCH) "
                 f"nor why there is none (UNWATCHED)")
    print(json.dumps({"abi_defined": ";".join(rules.ABI_DEFINED), "abi_taken": ";".join(rules.ABI_TAKEN),
                      "snippets": str(snippets), "unwatched": getattr(rules, "UNWATCHED", "")}))
