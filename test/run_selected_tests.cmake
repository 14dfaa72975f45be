# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Runs a GoogleTest program with a filter and fails unless it passes and every
# pattern of the filter selected at least one test that passed: GoogleTest
# itself passes when a filter selects nothing.
# Usage: cmake "-DCOMMAND=env;-i;...;az_tests" "-DPATTERNS=Suite.Test*;..." -P run_selected_tests.cmake
list(JOIN PATTERNS ":" filter)
execute_process(COMMAND ${COMMAND} --gtest_filter=${filter} OUTPUT_VARIABLE output ERROR_VARIABLE errors
  RESULT_VARIABLE status)
message("${output}${errors}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the selected tests failed: exit status ${status}")
endif()
foreach(pattern IN LISTS PATTERNS)
  string(REPLACE "." "\\." regex "${pattern}")
  string(REPLACE "*" "[^ \n]*" regex "${regex}")
  if(NOT output MATCHES "\n\\[       OK \\] ${regex} \\(")
    message(FATAL_ERROR "no test that ${pattern} selects passed")
  endif()
endforeach()
