# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Fails unless the symbols that az's own object files take from outside, as
# the toolchain's nm lists them, are exactly those ALLOWED. Whatever az's
# code could use to reach beyond its command line (an environment variable,
# the environment block, a file, another process) is such a symbol.
# Usage: cmake -DNM=nm "-DOBJECTS=main.cpp.o;..." "-DALLOWED=signal;write" -P check_undefined_symbols.cmake
if(NOT OBJECTS)
  message(FATAL_ERROR "no object file of az was given")
endif()
set(taken "")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} -u -P ${object} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " .*" "" name "${line}")
    list(APPEND taken "${name}")
  endforeach()
endforeach()
if(NOT taken)
  message(FATAL_ERROR "${NM} lists no undefined symbol in ${OBJECTS}, where az takes at least ${ALLOWED}")
endif()
list(REMOVE_DUPLICATES taken)
list(SORT taken)
list(SORT ALLOWED)
if(NOT taken STREQUAL ALLOWED)
  list(JOIN taken " " taken)
  list(JOIN ALLOWED " " ALLOWED)
  message(FATAL_ERROR "az's own code takes from outside: ${taken}; it may take exactly: ${ALLOWED}")
endif()
list(JOIN taken " " taken)
message(STATUS "az's own code takes from outside exactly: ${taken}")
