# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Every Linux az, and an az of another system, is run here natively or by
# an emulator, driven by the suite's own cases in a test program of this
# machine (emulated/), built with this machine's compiler:
#   Linux: one program for every CPU and build; on another CPU, qemu's
#     user-mode emulator runs each az that it starts: one emulator process
#     runs the launcher (launcher.c), which starts each az of the test
#     process in a fork of itself, and the tests that see the calls of a
#     whole process (the emulator's -strace) or start az under other names
#     start the emulator for each run. The test program itself runs
#     natively, since the emulator would cost more again for each of its own
#     calls and spawns.
#   macOS: a loader of the suite's own (macho_run.py) runs az under the
#     Unicorn CPU emulator: it maps its segments, binds its imports to calls
#     it answers and starts it at LC_MAIN's entry. The test program's run()
#     hands each launch, with the descriptors of its standard output and
#     error, to one loader process. Every write goes to the real descriptor,
#     and any calls but those of an answer or of silence in the table of
#     allowed calls (test/binaries/allowed_calls.json), which the loader
#     reads, fail the case.
# Clang first: it compiles the test program faster than GCC.
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/cached_suite.cmake)
find_program(AZ_HOST_CXX NAMES clang++ c++ g++ NO_CMAKE_FIND_ROOT_PATH)
az_require_for_tests(AZ_HOST_CXX "a C++ compiler for this machine" g++)
set(suite_options -DCMAKE_CXX_COMPILER=${AZ_HOST_CXX} -DAZ_ANSWER_CALLS=${answer_calls}
  -DAZ_SILENCE_CALLS=${silence_calls} -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR})
if(NOT APPLE)
  # The Linux suite's program is the same for every CPU and every build of
  # az: it is built once for each content of its sources, options and
  # compiler (az_cached_suite), and each test's environment names the az,
  # its emulator (none for this machine's CPU), strace, musl's start-up
  # calls and how az is linked.
  az_cached_suite(suite_program ${suite_options} -DAZ_SETTINGS_FROM_ENVIRONMENT=ON)
  set(sharded_environment "AZ_PROGRAM=$<TARGET_FILE:az>;AZ_EMULATOR=${AZ_QEMU};AZ_STRACE=${AZ_STRACE}"
    "AZ_START_UP_CALLS=${start_up_calls};AZ_LINKING=${linking};AZ_START_UP_PROGRAM=${start_up_program}")
  if(CMAKE_CROSSCOMPILING)
    # The launcher (launcher.c), built for az's CPU with az's C library,
    # starts each az of a test process inside one emulator process; it is
    # linked far above az's segments, which it maps where az's header puts them.
    add_executable(az_launcher ${CMAKE_CURRENT_LIST_DIR}/launcher.c)
    az_strict_warnings(az_launcher)
    az_link_musl(az_launcher linked)
    if(NOT linked STREQUAL "TRUE")
      message(FATAL_ERROR "The launcher of the emulated tests links statically against musl: ${linked}")
    endif()
    target_link_options(az_launcher PRIVATE -static LINKER:-Ttext-segment=0x20000000)
    list(APPEND sharded_environment "AZ_LAUNCHER=$<TARGET_FILE:az_launcher>")
    az_sharded_tests(az_tests_under_emulation ${suite_program})
  else()
    az_sharded_tests(az_tests ${suite_program})
  endif()
  return()
endif()

set(suite_build ${CMAKE_CURRENT_BINARY_DIR}/emulated-suite)
az_find_unicorn_python()
ExternalProject_Add(az_emulated_suite
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
  BINARY_DIR ${suite_build}
  CMAKE_ARGS ${suite_options} -DAZ_TEST_SOURCES=${PROJECT_SOURCE_DIR}/test/behaviour
    -DAZ_DOCUMENTS_INCLUDE_DIR=${AZ_DOCUMENTS_INCLUDE_DIR} -DAZ_PROGRAM=$<TARGET_FILE:az> -DAZ_LOADER_PYTHON=${AZ_UNICORN_PYTHON}
    -DAZ_LOADER_SCRIPT=${CMAKE_CURRENT_LIST_DIR}/macho_run.py
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS az)
az_sharded_tests(az_tests_under_emulation ${suite_build}/az_emulated_tests)

# What macOS's kernel and loader check of the program itself, and the code
# signature's page hashes recomputed from the file; a page changed after the
# signature must be refused.
set(check_macho ${AZ_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_macho.py)
az_allowed_calls(macos imports imports)
string(JOIN "," imports ${imports})
add_test(NAME az_is_a_signed_macos_program
  COMMAND ${check_macho} $<TARGET_FILE:az> ${CMAKE_SYSTEM_PROCESSOR} ${CMAKE_OSX_DEPLOYMENT_TARGET} ${imports})
# The byte changed is main's first, at the start of __TEXT's second page.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm64")
  set(changed_byte 16384)
else()
  set(changed_byte 4096)
endif()
add_test(NAME macho_check_refuses_a_page_changed_after_signing
  COMMAND ${check_macho} --change-byte ${changed_byte} $<TARGET_FILE:az> ${CMAKE_SYSTEM_PROCESSOR}
    ${CMAKE_OSX_DEPLOYMENT_TARGET} ${imports})
set_tests_properties(macho_check_refuses_a_page_changed_after_signing PROPERTIES
  PASS_REGULAR_EXPRESSION "the hash of page [0-9]+ \\(bytes [0-9]+ on\\) is not the page's")

# A program that writes its answer in two writes is refused by the loader.
add_executable(planted_split_write ${PROJECT_SOURCE_DIR}/test/binaries/planted/split_write.c)
az_program(planted_split_write)
set_target_properties(planted_split_write PROPERTIES LINKER_LANGUAGE C)
add_test(NAME loader_refuses_planted_split_write
  COMMAND ${AZ_UNICORN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/macho_run.py $<TARGET_FILE:planted_split_write> version)
set_tests_properties(loader_refuses_planted_split_write PROPERTIES
  PASS_REGULAR_EXPRESSION "the calls were signal write write; [^\n]* are allowed")
