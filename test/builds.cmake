# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# What each build of az is: the symbols its own code takes from outside,
# its imports or ELF shape, the C library and start files the linker put
# into it, the notices of those, and the manual page.

# Everything az's code could use to reach beyond its command line (getenv,
# environ, a file, another process) is a symbol that it takes from outside:
# exactly the two calls it makes may be there. A sanitized build is left
# out, since the sanitizers' instrumentation takes a set of runtime symbols
# of its own that changes with the compiler.
if(NOT AZ_SANITIZE)
  if(WIN32)
    set(allowed_symbols __imp_GetStdHandle __imp_WriteFile)
  else()
    set(allowed_symbols signal write)
  endif()
  add_test(NAME az_code_takes_only_its_calls_from_outside
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=$<TARGET_OBJECTS:az>" "-DALLOWED=${allowed_symbols}"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/check_undefined_symbols.cmake)
endif()

if(WIN32 AND AZ_STATIC)
  add_test(NAME imports_only_system_dlls
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:az>
      -P ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.cmake)
endif()

# A static Linux az has no program interpreter and no dynamic section. arm64
# kernels with 64 KB pages are common on servers: the arm64 az keeps the
# linker's default alignment for them.
if(NOT WIN32 AND AZ_STATIC AND NOT AZ_SANITIZE)
  find_program(AZ_READELF NAMES ${CMAKE_READELF} readelf)
  az_require_for_tests(AZ_READELF readelf binutils)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(elf_shape -DMACHINE=AArch64 -DALIGN=0x10000)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(elf_shape "-DMACHINE=Advanced Micro Devices X86-64")
  endif()
  add_test(NAME az_is_a_static_executable
    COMMAND ${CMAKE_COMMAND} -DREADELF=${AZ_READELF} -DPROGRAM=$<TARGET_FILE:az> ${elf_shape}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/check_elf.cmake)
endif()

# What the linker's map shows of a musl build: its C library and start files
# are musl's, and no C++ runtime was searched.
if(AZ_LIBC STREQUAL "musl")
  add_test(NAME az_links_musl_and_no_other_runtime
    COMMAND ${CMAKE_COMMAND} -DMAP=${AZ_LINK_MAP} -DMUSL_LIBC=${AZ_MUSL_LIBC}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/check_musl_link.cmake)
endif()

# The notices of what the linker put into az; a build that links another
# component fails here until the release tooling knows the component.
if(AZ_NOTICES)
  if(WIN32)
    set(required_notices "MinGW-w64's start-up code;GCC's runtime library (libgcc, crtbegin and crtend)")
  else()
    set(required_notices "musl's start files;musl's C library")
  endif()
  add_test(NAME notices_cover_everything_linked
    COMMAND ${CMAKE_COMMAND} -DPYTHON=${Python3_EXECUTABLE} -DRELEASE=${PROJECT_SOURCE_DIR}/scripts/release
      -DMAP=${AZ_LINK_MAP} -DBUILT=${AZ_NOTICES} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/notices
      "-DREQUIRED=${required_notices}" -P ${CMAKE_CURRENT_SOURCE_DIR}/check_notices.cmake)
endif()

if(NOT WIN32)
  find_program(AZ_MAN man)
  az_require_for_tests(AZ_MAN "man(1)" man-db)
  add_test(NAME manual_page_renders_without_warnings
    COMMAND ${CMAKE_COMMAND} -DMAN=${AZ_MAN} -DPAGE=${PROJECT_BINARY_DIR}/az.1 -DVERSION=${PROJECT_VERSION}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/check_man_page.cmake)
endif()
