# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# How others build az: a plain build with no preset, installed, with the
# build's own compiler and linking; and, where AZ_TEST_CONSUMERS is on (one
# preset is enough: nothing in them depends on the compiler), another
# project that takes az in, an installed az found with find_package and an
# option given a value that it cannot take.

# Each checks az's answer to `az version` against the fixture's document.
set(version_output ${AZ_DOCUMENTS_DIR}/version.json)
add_test(NAME plain_build_installs_az
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/plain-build
    -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER} -DSTATIC=${AZ_STATIC}
    -DEXPECTED=${version_output} -P ${CMAKE_CURRENT_LIST_DIR}/plain_build.cmake)
if(NOT AZ_TEST_CONSUMERS)
  return()
endif()
# The third configures az with the options of its own developer builds,
# which a subproject ignores, under a project that fails on any warning.
set(add_subdirectory_options -DCONSUMER_WAY=add_subdirectory)
set(FetchContent_options -DCONSUMER_WAY=FetchContent)
set(developer_options_options ${add_subdirectory_options} -DAZ_DEVELOPER_MODE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
foreach(way add_subdirectory FetchContent developer_options)
  add_test(NAME subproject_by_${way}
    COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${CMAKE_CURRENT_LIST_DIR}/consumer
      ${CMAKE_CURRENT_BINARY_DIR}/consumer-${way} --build-generator ${CMAKE_GENERATOR}
      --build-options -DCMAKE_BUILD_TYPE=Release -DAZ_SOURCE_DIR=${PROJECT_SOURCE_DIR} ${${way}_options}
        -DAZ_VERSION_DOCUMENT=${version_output}
        -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DAZ_STATIC=${AZ_STATIC}
      --test-command ${CMAKE_CTEST_COMMAND} --output-on-failure --no-tests=error)
endforeach()
add_test(NAME readme_cmake_examples_work_as_written
  COMMAND ${CMAKE_CTEST_COMMAND} --build-and-test ${CMAKE_CURRENT_LIST_DIR}/readme-consumer
    ${CMAKE_CURRENT_BINARY_DIR}/readme-consumer --build-generator ${CMAKE_GENERATOR}
    --build-options -DCMAKE_BUILD_TYPE=Release -DAZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DAZ_VERSION_DOCUMENT=${version_output} -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DAZ_STATIC=${AZ_STATIC}
    --test-command ${CMAKE_CTEST_COMMAND} --output-on-failure --no-tests=error)
add_test(NAME find_package_finds_the_installed_az
  COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/installed/prefix
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/installed/work "-DGENERATOR=${CMAKE_GENERATOR}"
    -DVERSION_DOCUMENT=${version_output}
    -P ${CMAKE_CURRENT_LIST_DIR}/installed_package.cmake)
add_test(NAME configure_refuses_a_non_boolean_option
  COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${CMAKE_CURRENT_BINARY_DIR}/refused -DAZ_STATIC=maybe)
set_tests_properties(configure_refuses_a_non_boolean_option PROPERTIES
  PASS_REGULAR_EXPRESSION "AZ_STATIC is \"maybe\", which is not a boolean")
