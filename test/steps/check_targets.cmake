# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Holds the presets (CMakePresets.json), which cannot read the table of
# targets (targets.json), and the toolchain files to it, by the check that
# every reader of the table makes as it loads it (release/tool/targets.py):
# a row names the presets that build it, a preset names the toolchain file
# (its own or one that it inherits), and the toolchain file says what the
# target is. Given the system, processor and toolchain file of a build, the
# row of that build's system and processor is the one whose presets take
# that toolchain file: the toolchain file builds for its own row. Prints
# the presets, one a line, in the order of the rows.
# Usage: cmake -DROOT=sources [-DSYSTEM=name -DPROCESSOR=name -DTOOLCHAIN=file] -P check_targets.cmake
cmake_minimum_required(VERSION 3.25)
find_program(python python3 REQUIRED)
set(build "")
if(TOOLCHAIN)
  set(build --build ${SYSTEM} ${PROCESSOR} ${TOOLCHAIN})
endif()
# -B: Python's compiled modules are not written beside the sources.
execute_process(COMMAND ${python} -B -m release.tool targets presets ${build} WORKING_DIRECTORY ${ROOT}
  OUTPUT_VARIABLE presets ERROR_VARIABLE faults RESULT_VARIABLE failed)
if(failed)
  string(STRIP "${faults}" faults)
  string(REPLACE "\n" "\n  " faults "${faults}")
  message(FATAL_ERROR "The presets, the toolchain files and the table of targets (targets.json) disagree:\n  ${faults}")
endif()
string(REPLACE "," "\n" presets "${presets}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${presets}")
