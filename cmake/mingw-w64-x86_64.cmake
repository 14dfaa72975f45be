# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Windows x86-64, with Debian's MinGW-w64 (posix threads variant, falling
# back to the win32 one).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
foreach(variant posix win32)
  find_program(mingw_cxx ${mingw_triple}-g++-${variant})
  if(mingw_cxx)
    find_program(CMAKE_C_COMPILER ${mingw_triple}-gcc-${variant} REQUIRED)
    set(CMAKE_CXX_COMPILER ${mingw_cxx})
    break()
  endif()
endforeach()
if(NOT mingw_cxx)
  message(FATAL_ERROR "MinGW-w64 not found: apt-get install g++-mingw-w64-x86-64-posix")
endif()
find_program(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

