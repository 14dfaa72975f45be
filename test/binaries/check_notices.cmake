# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Fails unless the notices that the build wrote for az are those of its
# current link, made again from the linker's map by the release tooling,
# which stops on any object, license or copyright file it cannot account
# for; and unless the components named in REQUIRED are among them.
# Usage: cmake -DPYTHON=python3 -DSOURCE_DIR=az-sources -DMAP=az.map -DBUILT=build-dir -DWORK_DIR=dir
#   "-DREQUIRED=musl's C library;..." -P check_notices.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${PYTHON} -m release.tool notices ${MAP} ${WORK_DIR} WORKING_DIRECTORY ${SOURCE_DIR}
  COMMAND_ERROR_IS_FATAL ANY)
foreach(file NOTICES copyright)
  if(NOT EXISTS ${BUILT}/${file})
    message(FATAL_ERROR "the build made no ${file}")
  endif()
  file(READ ${WORK_DIR}/${file} fresh)
  file(READ ${BUILT}/${file} built)
  if(NOT fresh STREQUAL built)
    message(FATAL_ERROR "${BUILT}/${file} is not the notices of az's current link")
  endif()
endforeach()
file(READ ${WORK_DIR}/NOTICES notices)
foreach(component IN LISTS REQUIRED)
  string(FIND "${notices}" "\n== ${component}\nPackage: " found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${BUILT}/NOTICES has no notice of ${component}")
  endif()
endforeach()
message(STATUS "${BUILT}/NOTICES: every object linked into az has its notice")
