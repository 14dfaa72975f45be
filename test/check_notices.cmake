# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Fails unless the notices that the build wrote for az are those of its
# current link (written again from the linker's map and compared), every
# object that was linked in is claimed by a component with a notice and a
# known license, and the components named in REQUIRED are among them.
# Usage: cmake -DBASH=bash -DSCRIPT=notices.sh -DMAP=az.map -DAZ_COPYRIGHT=copyright
#   -DNOTICES=build/NOTICES -DWORK_DIR=dir "-DREQUIRED=musl's C library;..." -P check_notices.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${BASH} ${SCRIPT} ${MAP} ${AZ_COPYRIGHT} ${WORK_DIR}/NOTICES ${WORK_DIR}/copyright
  COMMAND_ERROR_IS_FATAL ANY)
file(READ ${WORK_DIR}/NOTICES fresh)
file(READ ${NOTICES} built)
if(NOT fresh STREQUAL built)
  message(FATAL_ERROR "${NOTICES} is not the notices of az's current link")
endif()
string(FIND "${fresh}" "\n== Linked with no notice:" unclaimed)
if(NOT unclaimed EQUAL -1)
  string(SUBSTRING "${fresh}" ${unclaimed} -1 list)
  message(FATAL_ERROR "objects linked into az that no notice covers: add their component to ${SCRIPT}${list}")
endif()
string(FIND "${fresh}" "\nLicense: unknown" unknown)
if(NOT unknown EQUAL -1)
  string(SUBSTRING "${fresh}" ${unknown} 200 text)
  message(FATAL_ERROR "a component linked into az has no known license:${text}")
endif()
foreach(component IN LISTS REQUIRED)
  string(FIND "${fresh}" "\n== ${component}, from the Debian package " found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${NOTICES} has no notice of ${component}")
  endif()
endforeach()
message(STATUS "${NOTICES}: every object linked into az has its notice")
