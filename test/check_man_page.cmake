# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Renders the manual page as man(1) does, with groff's warnings on, and
# fails on any warning. Usage: cmake -DMAN=man -DPAGE=az.1 -P check_man_page.cmake
execute_process(COMMAND ${MAN} --warnings -l ${PAGE} OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR NOT page MATCHES "EXIT STATUS")
  message(FATAL_ERROR "man --warnings -l ${PAGE}: status ${status}, warnings:\n${warnings}")
endif()
