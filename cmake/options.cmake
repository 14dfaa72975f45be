# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# The build's options and the compiler it needs. An option given a value that
# is not a boolean is refused rather than guessed at.
function(az_boolean_option name help default)
  option(${name} "${help}" ${default})
  string(TOUPPER "${${name}}" value)
  if(NOT value MATCHES "^(ON|OFF|TRUE|FALSE|YES|NO|Y|N|1|0)$")
    message(FATAL_ERROR "${name} is \"${${name}}\", which is not a boolean: give it ON or OFF.")
  endif()
endfunction()

# The C library of macOS exists only as a shared library.
if(APPLE)
  set(static_by_default OFF)
else()
  set(static_by_default ON)
endif()

az_boolean_option(AZ_STATIC "Link az statically (against musl where it is found)" ${static_by_default})
az_boolean_option(AZ_REQUIRE_MUSL "Stop configure unless az links statically against musl (the static presets)" OFF)
az_boolean_option(AZ_SANITIZE "Build az and the tests with AddressSanitizer and UndefinedBehaviorSanitizer (glibc, dynamic)" OFF)
az_boolean_option(AZ_DEVELOPER_MODE "Build the tests and the benchmark (for the project's own presets and CI)" OFF)
az_boolean_option(AZ_TEST_CONSUMERS "With the tests: also build az as other projects take it in (subprojects, find_package, the README's examples) and test the release tooling; neither depends on the compiler" ON)

if(AZ_STATIC AND APPLE)
  message(FATAL_ERROR "macOS has no static C library: configure with -DAZ_STATIC=OFF.")
endif()
if(AZ_DEVELOPER_MODE AND NOT PROJECT_IS_TOP_LEVEL)
  message(AUTHOR_WARNING "AZ_DEVELOPER_MODE is for az's own build, not for a project that includes it; ignored.")
  set(AZ_DEVELOPER_MODE OFF)
endif()

if(NOT "cxx_std_17" IN_LIST CMAKE_CXX_COMPILE_FEATURES)
  message(FATAL_ERROR "az needs a C++17 compiler; ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} "
    "(${CMAKE_CXX_COMPILER}) is not one.")
endif()
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
