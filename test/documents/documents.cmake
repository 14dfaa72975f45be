# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# The queries that az answers and the documents that it prints for them:
# queries.json names each query, its words and its document, a file of
# this folder that holds the bytes that az writes, the document and its one
# line feed. Every check reads these files; the program keeps its own copy,
# so that the checks stay independent of its code.
#
# The C++ suites take the queries and the bytes compiled in, from a header
# made here at configure time (each byte as a \x escape, so that no byte of
# a document can end or change a literal): the test programs run under
# Wine and CPU emulators, where a file of the build machine would first
# have to be found by another path, and the emulated suite, a project of
# its own, includes the same header. A changed file configures again
# (CMAKE_CONFIGURE_DEPENDS), which makes the header anew, and the
# compilers' dependency tracking then rebuilds each test program that
# includes it.
set(AZ_DOCUMENTS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(AZ_DOCUMENTS_INCLUDE_DIR ${PROJECT_BINARY_DIR}/test/documents-include)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${AZ_DOCUMENTS_DIR}/queries.json)
file(READ ${AZ_DOCUMENTS_DIR}/queries.json queries_json)
string(JSON count LENGTH "${queries_json}")
math(EXPR last "${count} - 1")
# The most words of a query, and a null pointer after them.
set(words_size 1)
foreach(index RANGE ${last})
  string(JSON words_count LENGTH "${queries_json}" ${index} words)
  math(EXPR size "${words_count} + 1")
  if(size GREATER words_size)
    set(words_size ${size})
  endif()
endforeach()

set(literals "")
set(queries "")
set(documents "")
foreach(index RANGE ${last})
  string(JSON name GET "${queries_json}" ${index} name)
  string(JSON file_name GET "${queries_json}" ${index} document)
  string(REGEX REPLACE "\\.json$" "" document "${file_name}")
  # A document that two queries answer with is one literal.
  if(NOT document IN_LIST documents)
    list(APPEND documents ${document})
    set(file ${AZ_DOCUMENTS_DIR}/${file_name})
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
  endif()
  string(JSON words_count LENGTH "${queries_json}" ${index} words)
  math(EXPR last_word "${words_count} - 1")
  set(words "")
  foreach(word_index RANGE ${last_word})
    string(JSON word GET "${queries_json}" ${index} words ${word_index})
    if(NOT word MATCHES "^[A-Za-z0-9_-]+$")
      message(FATAL_ERROR "${AZ_DOCUMENTS_DIR}/queries.json: the word \"${word}\" of the query ${name} is not "
        "letters, digits, - and _ alone, which the header's literals take as they are")
    endif()
    string(APPEND words "\"${word}\", ")
  endforeach()
  string(APPEND queries "    {\"${name}\", {${words}nullptr}, ${document}, sizeof ${document} - 1},\n")
endforeach()
string(REPLACE "\n    \"\";" ";" literals "${literals}")
# The header names its sources by their place in the tree, not by where the
# tree is: the programs built once for all trees are known by its bytes.
file(RELATIVE_PATH az_documents_source ${PROJECT_SOURCE_DIR} ${AZ_DOCUMENTS_DIR})
file(CONFIGURE OUTPUT ${AZ_DOCUMENTS_INCLUDE_DIR}/az_documents.h CONTENT
"// Made by CMake from ${az_documents_source}: the bytes that az prints for each
// document, with a NUL after them as for any literal, and the queries of
// queries.json, each with its words, a null pointer after them, and its
// document.
#pragma once

#include <cstddef>

namespace az_documents {
@literals@
struct query {
	const char *name;
	const char *words[@words_size@];
	const char *document;
	std::size_t size;
};

inline constexpr query queries[] = {
@queries@};
}
" @ONLY)

# The README shows the three documents: they must be these bytes, with the
# sizes written beside them.
add_test(NAME readme_shows_the_documents_as_az_prints_them
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DDOCUMENTS=${AZ_DOCUMENTS_DIR}
    -P ${AZ_DOCUMENTS_DIR}/check_readme.cmake)
