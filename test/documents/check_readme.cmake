# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Fails unless the README's example of each query's document
# (queries.json), the fenced block after "`az version` (...):" and the
# like, is the fixture's bytes, and the count of bytes written beside it
# ("155 bytes and a line feed") is the fixture's size without its line feed.
# Usage: cmake -DREADME=README.md -DDOCUMENTS=test/documents -P check_readme.cmake
file(READ ${README} readme)
file(READ ${DOCUMENTS}/queries.json queries)
set(failures "")
string(JSON count LENGTH "${queries}")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON document GET "${queries}" ${index} document)
  string(JSON words_count LENGTH "${queries}" ${index} words)
  math(EXPR last_word "${words_count} - 1")
  set(command az)
  foreach(word_index RANGE ${last_word})
    string(JSON word GET "${queries}" ${index} words ${word_index})
    string(APPEND command " ${word}")
  endforeach()
  file(READ ${DOCUMENTS}/${document} expected)
  string(LENGTH "${expected}" size)
  math(EXPR size_without_line_feed "${size} - 1")
  # The sentence that names the command, what it says in parentheses, and the block after it.
  if(NOT readme MATCHES "\n`${command}` \\(([^)]*)\\):\n\n```\n([^`]*)```\n")
    string(APPEND failures "\n  README.md has no example of `${command}`: `${command}` (...):, a blank line and a fenced block")
    continue()
  endif()
  set(said "${CMAKE_MATCH_1}")
  set(block "${CMAKE_MATCH_2}")
  if(NOT block STREQUAL expected)
    string(APPEND failures "\n  the example of `${command}` is not the bytes of ${document}:\n${block}")
  endif()
  if(NOT said MATCHES "(^|[^0-9])([0-9]+) bytes and a line feed")
    string(APPEND failures "\n  README.md does not say how many bytes `${command}` prints (\"N bytes and a line feed\")")
  elseif(NOT CMAKE_MATCH_2 EQUAL size_without_line_feed)
    string(APPEND failures "\n  README.md says `${command}` prints ${CMAKE_MATCH_2} bytes and a line feed; "
      "${document} holds ${size_without_line_feed} and a line feed")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${README} against ${DOCUMENTS}:${failures}")
endif()
message(STATUS "README.md shows the documents as the fixture holds them, with their sizes")
