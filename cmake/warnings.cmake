# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Strict warnings for every target of the project. They fail the build where
# CMAKE_COMPILE_WARNING_AS_ERROR is on, as in the project's presets and CI,
# and never in a plain build, where a newer compiler may warn about more.
# Inside another project az takes that project's own warnings: a consumer
# that builds with warnings as errors must not fail on az's.
function(az_strict_warnings target)
  if(NOT az_IS_TOP_LEVEL)
    return()
  endif()
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
  endif()
endfunction()

# Paths of the source and build trees stay out of the binaries, so that two
# builds of one commit in different folders give the same bytes.
function(az_reproducible target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE
      -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
      -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  endif()
  # LLD makes a Mach-O program's UUID of a hash of each of as many pieces of it as it has threads: with one
  # thread, the UUID is the same on every machine.
  if(APPLE)
    target_link_options(${target} PRIVATE LINKER:--threads=1)
  endif()
endfunction()

# GCC links the sanitizers' runtimes into each program statically: the
# tests start a sanitized az thousands of times, and each start of a
# program linked with the shared runtimes costs more.
# The test program of the sanitized az is built with the same flags
# (test/CMakeLists.txt).
if(AZ_SANITIZE)
  set(AZ_SANITIZER_COMPILE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  set(AZ_SANITIZER_LINK_FLAGS -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND AZ_SANITIZER_LINK_FLAGS -static-libasan -static-libubsan)
  endif()
  add_compile_options(${AZ_SANITIZER_COMPILE_FLAGS})
  add_link_options(${AZ_SANITIZER_LINK_FLAGS})
endif()
