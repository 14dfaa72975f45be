# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Renders the manual page as man(1) does, with groff's warnings on, and
# fails on any warning, or unless its header and its footer name az and its
# version. Usage: cmake -DMAN=man -DPAGE=az.1 -DVERSION=1.0.0 -P check_man_page.cmake
execute_process(COMMAND ${MAN} --warnings -l ${PAGE} OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR NOT page MATCHES "EXIT STATUS")
  message(FATAL_ERROR "man --warnings -l ${PAGE}: status ${status}, warnings:\n${warnings}")
endif()
string(REGEX MATCH "^[^\n]*" header "${page}")
string(REGEX MATCH "[^\n]*\n*$" footer "${page}")
string(REPLACE "." "\\." version "${VERSION}")
foreach(line header footer)
  if(NOT ${line} MATCHES "^AZ\\(1\\) .*az ${version}" AND NOT ${line} MATCHES "az ${version} .*AZ\\(1\\)")
    message(FATAL_ERROR "the manual page's ${line} does not name az ${VERSION}: ${${line}}")
  endif()
endforeach()
