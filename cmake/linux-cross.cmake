# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Linux on another CPU, with Debian's cross compiler of the triple that the
# CPU's toolchain file names. az links statically against Debian's musl of
# that CPU, found through the multiarch name (musl.cmake).
#   az_cross_triple        the compiler's triple (g++-TRIPLE is its package)
#   az_cross_processor     CMAKE_SYSTEM_PROCESSOR
#   az_cross_multiarch     Debian's multiarch folder, where it differs from the triple
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${az_cross_processor})
if(NOT DEFINED az_cross_multiarch)
  set(az_cross_multiarch ${az_cross_triple})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${az_cross_multiarch})

find_program(CMAKE_C_COMPILER ${az_cross_triple}-gcc)
find_program(CMAKE_CXX_COMPILER ${az_cross_triple}-g++)
if(NOT CMAKE_C_COMPILER OR NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "The cross compiler for ${az_cross_processor} was not found: apt-get install g++-${az_cross_triple}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${az_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
