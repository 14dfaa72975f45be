# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Fails unless the program is a static ELF executable (no program interpreter,
# no dynamic section) for the machine named, and, where ALIGN is given, every
# LOAD segment is aligned to that page size.
# Usage: cmake -DREADELF=readelf -DPROGRAM=az [-DMACHINE=AArch64] [-DALIGN=0x10000] -P check_elf.cmake
execute_process(COMMAND ${READELF} -hlW ${PROGRAM} OUTPUT_VARIABLE elf COMMAND_ERROR_IS_FATAL ANY)
if(NOT elf MATCHES "Type: +EXEC" OR (DEFINED MACHINE AND NOT elf MATCHES "Machine: +${MACHINE}\n"))
  message(FATAL_ERROR "${PROGRAM} is not an executable for ${MACHINE}:\n${elf}")
endif()
if(elf MATCHES "INTERP|DYNAMIC")
  message(FATAL_ERROR "${PROGRAM} is linked dynamically:\n${elf}")
endif()
string(REGEX MATCHALL "\n +LOAD [^\n]+" loads "${elf}")
if(NOT loads)
  message(FATAL_ERROR "${PROGRAM} has no LOAD segment")
endif()
if(DEFINED ALIGN)
  foreach(load IN LISTS loads)
    if(NOT load MATCHES " ${ALIGN}$")
      message(FATAL_ERROR "a LOAD segment of ${PROGRAM} is not aligned to ${ALIGN}:${load}")
    endif()
  endforeach()
endif()
message(STATUS "${PROGRAM}: static ${MACHINE} executable ${ALIGN}")
