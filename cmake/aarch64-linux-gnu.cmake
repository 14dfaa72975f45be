# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Linux on arm64 (aarch64), with Debian's cross compiler. az links statically
# against Debian's musl for arm64 (musl-dev:arm64), found through the
# multiarch name.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(cross_triple aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER ${cross_triple}-gcc)
find_program(CMAKE_CXX_COMPILER ${cross_triple}-g++)
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "The arm64 cross compiler was not found: apt-get install g++-aarch64-linux-gnu")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

