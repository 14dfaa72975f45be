# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# The macOS cross build links against stubs of the project's own
# (cmake/macos): a text stub of the system library and the two headers.
# They repeat, in their tools' formats, the imports that the table of
# allowed calls gives for macOS; this fails unless the stub library exports
# exactly those symbols and the headers declare exactly those functions
# (Mach-O's names carry a leading underscore).
# Usage: cmake -DTABLE=allowed_calls.json -DSTUBS=cmake/macos/usr -P check_macos_stubs.cmake
file(READ ${TABLE} table)
string(JSON count LENGTH "${table}" macos imports)
set(imports "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${table}" macos imports ${index})
  list(APPEND imports ${name})
endforeach()
list(SORT imports)

set(library ${STUBS}/lib/libSystem.tbd)
file(STRINGS ${library} lines REGEX "^ *symbols: *\\[")
set(exported "")
foreach(line ${lines})
  string(REGEX REPLACE "^ *symbols: *\\[(.*)\\] *$" "\\1" names "${line}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" names "${names}")
  list(APPEND exported ${names})
endforeach()
list(SORT exported)

# A declaration of a function: a return type and the name before its
# parameters, on one line that is not a typedef or a directive.
file(GLOB headers ${STUBS}/include/*.h)
set(declared "")
foreach(header ${headers})
  file(STRINGS ${header} lines REGEX "^[A-Za-z_][^#(]*[ *][A-Za-z_][A-Za-z0-9_]*\\(")
  foreach(line ${lines})
    if(line MATCHES "^typedef ")
      continue()
    endif()
    string(REGEX REPLACE "^[A-Za-z_][^#(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(.*" "_\\1" name "${line}")
    list(APPEND declared ${name})
  endforeach()
endforeach()
list(SORT declared)

if(NOT exported STREQUAL imports)
  message(FATAL_ERROR "${library} exports [${exported}], where the table of allowed calls gives [${imports}]")
endif()
if(NOT declared STREQUAL imports)
  message(FATAL_ERROR "the headers of ${STUBS}/include declare [${declared}], "
    "where the table of allowed calls gives [${imports}]")
endif()
message(STATUS "the macOS stubs hold exactly [${imports}]")
