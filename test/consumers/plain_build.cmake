# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Builds az as a user does, with no preset: configure with only the build
# type (and the compilers and linking of the suite's own build), build the
# target az alone, install into a folder, and run the installed az. The
# prefix is whole (az, its manual page, README and LICENSE, and NOTICES where
# NOTICES is on: the build links what the release tooling knows) and holds
# none of the files that only the Debian package takes.
file(REMOVE_RECURSE ${WORK_DIR})
foreach(step
    "-S;${SOURCE_DIR};-B;${WORK_DIR}/build;-DCMAKE_BUILD_TYPE=Release;-DCMAKE_C_COMPILER=${C_COMPILER};-DCMAKE_CXX_COMPILER=${CXX_COMPILER};-DAZ_STATIC=${STATIC}"
    "--build;${WORK_DIR}/build;--target;az"
    "--install;${WORK_DIR}/build;--prefix;${WORK_DIR}/prefix")
  execute_process(COMMAND ${CMAKE_COMMAND} ${step} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
if(EXISTS ${WORK_DIR}/build/bin/az_tests)
  message(FATAL_ERROR "a plain build built the tests")
endif()
set(prefix ${WORK_DIR}/prefix)
foreach(file bin/az share/man/man1/az.1.gz share/doc/az/README.md share/doc/az/LICENSE share/doc/az/NOTICES)
  if(NOT EXISTS ${prefix}/${file} AND (NOTICES OR NOT file MATCHES "NOTICES$"))
    message(FATAL_ERROR "the installed prefix lacks ${file}")
  endif()
endforeach()
if(NOT NOTICES AND EXISTS ${prefix}/share/doc/az/NOTICES)
  message(FATAL_ERROR "a build whose notices cannot be made installed NOTICES")
endif()
foreach(file share/doc/az/copyright share/doc/az/changelog.gz share/lintian)
  if(EXISTS ${prefix}/${file})
    message(FATAL_ERROR "a plain install put the Debian package's ${file} under its prefix")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DAZ=${prefix}/bin/az -DEXPECTED=${EXPECTED}
  -P ${CMAKE_CURRENT_LIST_DIR}/consumer/check_az.cmake COMMAND_ERROR_IS_FATAL ANY)
