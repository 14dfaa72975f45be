# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Proves the installed CMake package of az: installs the build tree BUILD
# into PREFIX when BUILD is given (else PREFIX holds an unpacked package),
# then configures, builds and tests installed-consumer against PREFIX, whose
# find_package(az 1.0 REQUIRED) must give the installed az as az::az, also
# for a consumer whose pointers are 32 bits wide (a program serves any); and
# checks that find_package(az 2.0) is refused. The consumer's az must print
# VERSION_DOCUMENT, the fixture's version document unless given.
# Usage: cmake [-DBUILD=build] -DPREFIX=dir [-DPACKAGE_DIR=lib/az/cmake -DPROGRAM=dir/lib/az/bin/az]
#   -DWORK_DIR=dir [-DGENERATOR=...] [-DVERSION_DOCUMENT=file] -P installed_package.cmake
file(REMOVE_RECURSE ${WORK_DIR})
if(DEFINED BUILD)
  file(REMOVE_RECURSE ${PREFIX})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT DEFINED PACKAGE_DIR)
  set(PACKAGE_DIR lib/cmake/az)
endif()
foreach(file ${PACKAGE_DIR}/azConfig.cmake ${PACKAGE_DIR}/azConfigVersion.cmake)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${PREFIX} lacks ${file}")
  endif()
endforeach()
if(NOT DEFINED VERSION_DOCUMENT)
  set(VERSION_DOCUMENT ${CMAKE_CURRENT_LIST_DIR}/../documents/version.json)
endif()
if(NOT DEFINED GENERATOR)
  set(GENERATOR "Unix Makefiles")
endif()
set(consumer ${CMAKE_CURRENT_LIST_DIR}/installed-consumer)
foreach(pointer_size 8 4)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${consumer} ${WORK_DIR}/consumer-${pointer_size}
      --build-generator ${GENERATOR} --build-options -DCMAKE_PREFIX_PATH=${PREFIX} -DAZ_EXPECTED_PREFIX=${PREFIX}
        -DAZ_EXPECTED_PROGRAM=${PROGRAM} -DCMAKE_SIZEOF_VOID_P=${pointer_size}
        -DAZ_VERSION_DOCUMENT=${VERSION_DOCUMENT}
      --test-command ${CMAKE_CTEST_COMMAND} --output-on-failure --no-tests=error
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the consumer of ${PREFIX} with ${pointer_size}-byte pointers failed:\n${output}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${consumer} -B ${WORK_DIR}/refused -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${PREFIX} -DAZ_EXPECTED_PREFIX=${PREFIX} -DAZ_WANTED_VERSION=2.0
    -DAZ_VERSION_DOCUMENT=${VERSION_DOCUMENT}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0 OR NOT output MATCHES "requested version \"2\\.0\"")
  message(FATAL_ERROR "find_package(az 2.0) was not refused by az 1.0:\n${output}")
endif()
message(STATUS "${PREFIX}: find_package(az 1.0 REQUIRED) gives its az as az::az; find_package(az 2.0) is refused")
