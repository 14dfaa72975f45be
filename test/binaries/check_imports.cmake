# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Fails unless the program's import table names exactly the two system DLLs
# that az.exe is documented to import: KERNEL32.dll and msvcrt.dll.
# Usage: cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=az.exe -P check_imports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "DLL Name: " "")
list(TRANSFORM imports TOLOWER)
list(SORT imports)
if(NOT imports STREQUAL "kernel32.dll;msvcrt.dll")
  message(FATAL_ERROR "${PROGRAM} imports [${imports}], not exactly KERNEL32.dll and msvcrt.dll")
endif()
message(STATUS "${PROGRAM} imports KERNEL32.dll and msvcrt.dll")
