# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# macOS, cross-compiled with Debian's Clang and linked by LLD's Mach-O
# linker, which signs the program ad hoc. There is no Apple SDK: the
# system root is the project's own, cmake/macos, with the declarations of
# the two calls az makes and a text stub of the system library that names
# what az imports. Included by the toolchain file of each CPU, which sets
# az_macos_cpu and how the CPU's imports are bound (az_macos_compile_options,
# az_macos_link_options) first. The oldest macOS that az runs on is the
# deployment target of the CPU's row of the table of targets, which names
# the macOS wheel too.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR ${az_macos_cpu})
file(READ ${CMAKE_CURRENT_LIST_DIR}/../targets.json az_targets_json)
string(JSON az_macos_target GET "${az_targets_json}" macos-${az_macos_cpu} deployment_target)
set(CMAKE_OSX_ARCHITECTURES ${az_macos_cpu})
set(CMAKE_OSX_DEPLOYMENT_TARGET ${az_macos_target})
set(CMAKE_OSX_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/macos)

# Clang, LLD and LLVM's tools of one version: the oldest, of the row's
# version or later, that has each of them, as scripts/setup.sh installs it,
# so that a newer LLVM on the machine changes no build.
string(JSON az_llvm_minimum GET "${az_targets_json}" macos-${az_macos_cpu} llvm)
set(az_llvm_tools clang clang++ ld64.lld llvm-ar llvm-ranlib llvm-nm llvm-objdump llvm-strip)
string(REPLACE ":" ";" az_llvm_linkers "$ENV{PATH}")
list(TRANSFORM az_llvm_linkers APPEND /ld64.lld-*)
file(GLOB az_llvm_linkers ${az_llvm_linkers})
list(TRANSFORM az_llvm_linkers REPLACE "^.*-" "")
list(FILTER az_llvm_linkers INCLUDE REGEX "^[0-9]+$")
list(SORT az_llvm_linkers COMPARE NATURAL)
set(az_llvm "")
foreach(version IN LISTS az_llvm_linkers)
  if(version LESS az_llvm_minimum)
    continue()
  endif()
  set(az_llvm ${version})
  foreach(tool IN LISTS az_llvm_tools)
    find_program(az_llvm_tool ${tool}-${version} NO_CACHE)
    if(NOT az_llvm_tool)
      set(az_llvm "")
    endif()
  endforeach()
  if(az_llvm)
    break()
  endif()
endforeach()
if(NOT az_llvm)
  message(FATAL_ERROR "az for macOS is built by Clang, LLD and LLVM's tools of one version, ${az_llvm_minimum} or "
    "later, which this machine has not: scripts/setup.sh package installs them")
endif()
find_program(CMAKE_C_COMPILER clang-${az_llvm})
find_program(CMAKE_CXX_COMPILER clang++-${az_llvm})
find_program(az_macos_linker ld64.lld-${az_llvm})
set(CMAKE_C_COMPILER_TARGET ${az_macos_cpu}-apple-macos${az_macos_target})
set(CMAKE_CXX_COMPILER_TARGET ${az_macos_cpu}-apple-macos${az_macos_target})
# The driver passes LLD the options of its own version only when told it.
string(JOIN " " CMAKE_C_FLAGS_INIT ${az_macos_compile_options})
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")
string(JOIN " " CMAKE_EXE_LINKER_FLAGS_INIT --ld-path=${az_macos_linker} -mlinker-version=705 -Wl,-adhoc_codesign
  ${az_macos_link_options})
foreach(tool ar ranlib nm objdump strip)
  string(TOUPPER ${tool} variable)
  find_program(CMAKE_${variable} llvm-${tool}-${az_llvm})
endforeach()
# Without the system's C++ library, the compiler checks build a static library instead of a program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH ${CMAKE_OSX_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
