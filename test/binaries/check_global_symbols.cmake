# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Fails unless the global symbols of az's own object files, as the
# toolchain's nm lists them, are exactly the entry point DEFINED and the
# calls ALLOWED that they take from outside: no other definition, no other
# undefined symbol (weak ones too) and no common symbol, which the linker
# binds to a definition of the same name elsewhere (a C library's
# environment pointer) though it is no undefined symbol. Whatever az's code
# could name to reach beyond its command line is such a symbol. Beside
# them, each CPU's calling convention has the compiler take or define
# symbols of its own that reach nothing, named one by one in the module of
# its instruction set (isa/ISA.py: ABI_DEFINED and ABI_TAKEN).
# Usage: cmake -DNM=nm "-DOBJECTS=main.cpp.o;..." -DDEFINED=main "-DALLOWED=signal;write"
#          "-DABI_DEFINED=..." "-DABI_TAKEN=_GLOBAL_OFFSET_TABLE_" -P check_global_symbols.cmake
if(NOT OBJECTS)
  message(FATAL_ERROR "no object file of az was given")
endif()
set(defined "")
set(taken "")
set(common "")
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} -g -P ${object} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  foreach(line IN LISTS lines)
    # nm -P: the name, its type letter, and for a defined symbol its value and size.
    if(NOT line MATCHES "^([^ ]+) ([A-Za-z])( |$)")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(type ${CMAKE_MATCH_2})
    if(type MATCHES "^[Uwv]$")
      list(APPEND taken ${name})
    elseif(type STREQUAL "C")
      list(APPEND common ${name})
    else()
      list(APPEND defined ${name})
    endif()
  endforeach()
endforeach()
list(REMOVE_ITEM defined ${ABI_DEFINED})
list(REMOVE_ITEM taken ${ABI_TAKEN})
foreach(kind defined taken ALLOWED)
  list(REMOVE_DUPLICATES ${kind})
  list(SORT ${kind})
endforeach()
set(faults "")
if(NOT defined STREQUAL DEFINED)
  list(JOIN defined " " listed)
  string(APPEND faults "\n  defines: ${listed}; it may define exactly: ${DEFINED}")
endif()
if(NOT taken STREQUAL ALLOWED)
  list(JOIN taken " " listed)
  list(JOIN ALLOWED " " allowed)
  string(APPEND faults "\n  takes from outside: ${listed}; it may take exactly: ${allowed}")
endif()
if(common)
  list(JOIN common " " listed)
  string(APPEND faults "\n  has common symbols: ${listed}; it may have none")
endif()
if(faults)
  message(FATAL_ERROR "The global symbols of ${OBJECTS}, as ${NM} lists them:${faults}")
endif()
list(JOIN taken " " taken)
message(STATUS "az's own code defines exactly ${DEFINED} and takes from outside exactly: ${taken}")
