# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# The compile and link options of az and of az-glibc, its static glibc twin
# in the benchmark: no exceptions, no RTTI, no unwind tables, and, when
# linked statically (AZ_STATIC, or STATIC given), unused sections dropped and
# symbols stripped. Where the linker writes a map, ${target}.map in the
# target's build folder, it records what went into the program; its path is
# the target's property AZ_LINK_MAP, which the tests read; the release makes
# the notices from it. A Linux program's LOAD segments are aligned to the
# pages of its CPU's kernels, the page alignment of its row of the table of
# targets, not to the linker's default, which its versions change.
function(az_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "STATIC" "" "")
  az_strict_warnings(${target})
  az_reproducible(${target})
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>"
      -fno-asynchronous-unwind-tables)
  endif()
  if((AZ_STATIC OR arg_STATIC) AND NOT AZ_SANITIZE AND NOT MSVC)
    target_link_options(${target} PRIVATE -static -Wl,--gc-sections $<$<CONFIG:Release,MinSizeRel>:-s>)
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND AZ_TARGET)
    az_target_field(page "The alignment of the program's segments" elf align)
    target_link_options(${target} PRIVATE LINKER:-z,max-page-size=${page})
  endif()
  if(APPLE)
    # Mach-O's linkers drop unused code and local symbols at the link, so that
    # nothing strips the program after its code signature is written.
    target_link_options(${target} PRIVATE LINKER:-dead_strip $<$<CONFIG:Release,MinSizeRel>:LINKER:-x>)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    if(APPLE)
      target_link_options(${target} PRIVATE "LINKER:-map,${map}")
    else()
      target_link_options(${target} PRIVATE "LINKER:-Map=${map}")
    endif()
    set_target_properties(${target} PROPERTIES AZ_LINK_MAP ${map})
  endif()
  if(MINGW)
    target_link_options(${target} PRIVATE -municode -Wl,--no-insert-timestamp)
  endif()
endfunction()
