# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# macOS on x86-64, from the first macOS whose loader reads the build-version
# load command that gives a program its platform (the deployment target of
# the row of the table of targets). Chained fixups start at macOS 11: calls
# go through the global offset table, bound at load, so that the program
# needs no binder of lazy pointers.
set(az_macos_cpu x86_64)
set(az_macos_compile_options -fno-plt)
include(${CMAKE_CURRENT_LIST_DIR}/macos-cross.cmake)
