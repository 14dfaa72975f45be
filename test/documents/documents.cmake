# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# The three documents that az prints, one file each in this folder, holding
# the bytes that az writes: the document and its one line feed. Every check
# compares with these files; the program keeps its own copy, so that the
# checks stay independent of its code.
#
# The C++ suites take the bytes compiled in, from a header made here at
# configure time (each byte as a \x escape, so that no byte of a document
# can end or change a literal): the test programs run under Wine and CPU
# emulators, where a file of the build machine would first have to be found
# by another path, and the emulated suite, a project of its own, includes
# the same header. A changed file configures again (CMAKE_CONFIGURE_DEPENDS),
# which makes the header anew, and the compilers' dependency tracking then
# rebuilds each test program that includes it.
set(AZ_DOCUMENTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(AZ_DOCUMENTS version account token)
set(AZ_DOCUMENTS_INCLUDE_DIR ${PROJECT_BINARY_DIR}/test/documents-include)

set(literals "")
foreach(document ${AZ_DOCUMENTS})
  set(file ${AZ_DOCUMENTS_DIR}/${document}.json)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "${file} is empty: it must hold the bytes that az prints")
  endif()
  # Sixteen bytes to a line of the header.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(REPEAT "\\\\x.." 16 sixteen)
  string(REGEX REPLACE "(${sixteen})" "\\1\"\n    \"" escaped "${escaped}")
  string(APPEND literals "inline constexpr char ${document}[] =\n    \"${escaped}\";\n")
endforeach()
string(REPLACE "\n    \"\";" ";" literals "${literals}")
file(CONFIGURE OUTPUT ${AZ_DOCUMENTS_INCLUDE_DIR}/az_documents.h CONTENT
"// Made by CMake from ${AZ_DOCUMENTS_DIR}: the bytes that az prints for each
// document, with a NUL after them as for any literal.
#pragma once

namespace az_documents {
@literals@}
" @ONLY)

# The README shows the three documents: they must be these bytes, with the
# sizes written beside them.
add_test(NAME readme_shows_the_documents_as_az_prints_them
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DDOCUMENTS=${AZ_DOCUMENTS_DIR}
    -P ${AZ_DOCUMENTS_DIR}/check_readme.cmake)
