# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Finds musl for the target's architecture where Debian's musl-dev puts it,
# /usr/lib/FOLDER and /usr/include/FOLDER, FOLDER being the "musl" of the
# target's row of the table of targets (<cpu>-linux-musl for a build of no
# row), and links a target statically against it. GCC takes musl's specs
# file; Clang has no specs, so it gets musl's headers, start files and
# libc.a one by one.
# AZ_MUSL_LIBC and AZ_MUSL_INCLUDE_DIR point at another musl; a path given
# there that does not exist stops configure.
if(AZ_TARGET AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  az_target_field(musl_triple "musl's folder" musl)
else()
  set(musl_triple ${CMAKE_SYSTEM_PROCESSOR}-linux-musl)
endif()
# Debian's musl of another CPU comes from that CPU's half of the archive:
# the table of targets names the package.
set(musl_package_suffix "")
if(CMAKE_CROSSCOMPILING AND AZ_TARGET)
  az_target_field(target_packages "musl's package name" packages)
  list(FILTER target_packages INCLUDE REGEX "^musl-dev:")
  list(TRANSFORM target_packages REPLACE "^musl-dev" "")
  set(musl_package_suffix "${target_packages}")
endif()
set(musl_options NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(AZ_MUSL_LIBC libc.a PATHS /usr/lib/${musl_triple} /usr/lib/musl/lib /usr/local/musl/lib ${musl_options}
  DOC "musl's static C library")
find_path(AZ_MUSL_INCLUDE_DIR unistd.h
  PATHS /usr/include/${musl_triple} /usr/lib/musl/include /usr/local/musl/include ${musl_options}
  DOC "musl's headers")
if(AZ_MUSL_LIBC AND NOT EXISTS "${AZ_MUSL_LIBC}")
  message(FATAL_ERROR "AZ_MUSL_LIBC is ${AZ_MUSL_LIBC}, which does not exist: give it musl's libc.a.")
endif()
if(AZ_MUSL_INCLUDE_DIR AND NOT EXISTS "${AZ_MUSL_INCLUDE_DIR}/unistd.h")
  message(FATAL_ERROR "AZ_MUSL_INCLUDE_DIR is ${AZ_MUSL_INCLUDE_DIR}, which holds no unistd.h: "
    "give it musl's include folder.")
endif()

# Sets ${result} to TRUE once the target is linked against musl, or to the
# reason why it cannot be.
function(az_link_musl target result)
  if(NOT AZ_MUSL_LIBC OR NOT AZ_MUSL_INCLUDE_DIR)
    set(${result} "musl was not found for ${musl_triple} (apt-get install musl-dev${musl_package_suffix}, or musl-tools for GCC)" PARENT_SCOPE)
    return()
  endif()
  get_filename_component(lib ${AZ_MUSL_LIBC} DIRECTORY)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    if(NOT EXISTS ${lib}/musl-gcc.specs)
      set(${result} "GCC needs musl's specs file ${lib}/musl-gcc.specs (apt-get install musl-tools, or musl-dev${musl_package_suffix} across CPUs)" PARENT_SCOPE)
      return()
    endif()
    target_compile_options(${target} PRIVATE -specs=${lib}/musl-gcc.specs)
    target_link_options(${target} PRIVATE -specs=${lib}/musl-gcc.specs)
    set(${result} TRUE PARENT_SCOPE)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
      OUTPUT_VARIABLE resource_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
      OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
    foreach(file crt1.o crti.o crtn.o)
      if(NOT EXISTS ${lib}/${file})
        set(${result} "musl's start file ${lib}/${file} is missing" PARENT_SCOPE)
        return()
      endif()
    endforeach()
    if(NOT IS_DIRECTORY "${resource_dir}/include")
      set(${result} "Clang names no resource directory with its own headers" PARENT_SCOPE)
      return()
    endif()
    # Compiler helpers that musl may call come from libgcc, as with GCC.
    if(NOT IS_ABSOLUTE "${libgcc}" OR NOT EXISTS "${libgcc}")
      set(${result} "Clang finds no libgcc.a for the compiler helpers that libc.a may call" PARENT_SCOPE)
      return()
    endif()
    target_compile_options(${target} PRIVATE -nostdinc "SHELL:-isystem ${AZ_MUSL_INCLUDE_DIR}"
      "SHELL:-isystem ${resource_dir}/include")
    target_link_options(${target} PRIVATE -nostdlib ${lib}/crt1.o ${lib}/crti.o)
    target_link_libraries(${target} PRIVATE ${AZ_MUSL_LIBC} ${libgcc} ${lib}/crtn.o)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} "${CMAKE_CXX_COMPILER_ID} is neither GCC nor Clang, whose musl links this build knows" PARENT_SCOPE)
  endif()
endfunction()
