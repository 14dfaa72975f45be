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
# symbols of its own that reach nothing (the ABI's, below), named one by one.
# Usage: cmake -DNM=nm "-DOBJECTS=main.cpp.o;..." -DDEFINED=main "-DALLOWED=signal;write"
#          -DPROCESSOR=x86_64 -P check_global_symbols.cmake
#        (PROCESSOR: the build's CMAKE_SYSTEM_PROCESSOR)
if(NOT OBJECTS)
  message(FATAL_ERROR "no object file of az was given")
endif()
# Position-independent code on 32-bit x86 and Arm finds its data from the
# address of the global offset table, which i386 code takes from a call's
# return address in a thunk that the compiler defines for each register;
# POWER's code finds its data from the TOC pointer, which it computes from
# its own address and .TOC.
set(abi_defined "")
set(abi_taken "")
if(PROCESSOR STREQUAL "i686")
  set(abi_taken _GLOBAL_OFFSET_TABLE_)
  foreach(register ax bx cx dx si di bp)
    list(APPEND abi_defined __x86.get_pc_thunk.${register})
  endforeach()
elseif(PROCESSOR STREQUAL "arm")
  set(abi_taken _GLOBAL_OFFSET_TABLE_)
elseif(PROCESSOR STREQUAL "ppc64le")
  set(abi_taken .TOC.)
elseif(NOT PROCESSOR MATCHES "^(x86_64|aarch64|arm64|s390x)$")
  message(FATAL_ERROR "This check does not know which symbols the calling convention of the CPU "
    "'${PROCESSOR}' makes the compiler take or define: name them in ${CMAKE_CURRENT_LIST_FILE}.")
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
list(REMOVE_ITEM defined ${abi_defined})
list(REMOVE_ITEM taken ${abi_taken})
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
