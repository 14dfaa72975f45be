# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Builds az as a user does, with no preset: configure with only the build
# type (and the compilers and linking of the suite's own build), build the
# target az alone, install into a folder, and run the installed az. The
# prefix is whole (az, its manual page, README and LICENSE) and holds none
# of the files that only the release's packages take: NOTICES, which the
# release makes, and the Debian package's own.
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
foreach(file bin/az share/man/man1/az.1.gz share/doc/az/README.md share/doc/az/LICENSE)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed prefix lacks ${file}")
  endif()
endforeach()
foreach(file share/doc/az/NOTICES share/doc/az/copyright share/doc/az/changelog.gz share/lintian)
  if(EXISTS ${prefix}/${file})
    message(FATAL_ERROR "a plain install put ${file}, which only the release's packages take, under its prefix")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DAZ=${prefix}/bin/az -DEXPECTED=${EXPECTED}
  -P ${CMAKE_CURRENT_LIST_DIR}/consumer/check_az.cmake COMMAND_ERROR_IS_FATAL ANY)
