# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# macOS on arm64, from the first macOS that runs on the CPU (the deployment
# target of the row of the table of targets). Its loader binds the imports
# from chained fixups, so the program needs no binder of lazy pointers from
# the system library.
set(az_macos_cpu arm64)
set(az_macos_link_options -Wl,-fixup_chains)
include(${CMAKE_CURRENT_LIST_DIR}/macos-cross.cmake)
