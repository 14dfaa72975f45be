# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Runs az as another project's tests would and checks what it answers:
# `az version` prints the version document byte for byte, `az Version`
# prints nothing, both with nothing on standard error and exit status 0.
# Usage: cmake -DAZ=path/to/az -DEXPECTED=test/documents/version.json -P check_az.cmake
file(READ ${EXPECTED} version_output)
foreach(case "version|${version_output}" "Version|")
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} word)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 expected)
  execute_process(COMMAND ${AZ} ${word} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT out STREQUAL expected OR NOT err STREQUAL "" OR NOT status STREQUAL "0")
    message(FATAL_ERROR "az ${word}: exit status ${status}, printed [${out}], standard error [${err}]")
  endif()
endforeach()
message(STATUS "${AZ} answers as expected")
