# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# How the test programs are built; the test libraries, strace, and how a
# test of another platform runs here:
# Windows programs under Wine through the build tree's wine-run, with one
# wineserver for the whole run (tests that need it take ${test_properties}),
# and programs of another CPU under qemu's user-mode emulator.

# The user's cache, where what the tests build once for every build tree is
# kept (GoogleTest for MinGW-w64, the Linux suite's program).
if(DEFINED ENV{XDG_CACHE_HOME} AND IS_ABSOLUTE "$ENV{XDG_CACHE_HOME}")
  set(az_user_cache "$ENV{XDG_CACHE_HOME}/az-test-tools")
elseif(DEFINED ENV{HOME} AND IS_ABSOLUTE "$ENV{HOME}")
  set(az_user_cache "$ENV{HOME}/.cache/az-test-tools")
else()
  set(az_user_cache "")
endif()

# az_content_key(VARIABLE TEXT FILE...): the name, in the user's cache, of
# what is built of TEXT (its options, its compiler) and of the FILEs, by
# their names and bytes, whatever folder they are in; a change of one of
# them configures again.
function(az_content_key variable text)
  foreach(file IN LISTS ARGN)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(SHA256 "${file}" file_hash)
    get_filename_component(name "${file}" NAME)
    string(APPEND text "${name} ${file_hash}\n")
  endforeach()
  string(SHA256 key "${text}")
  string(SUBSTRING "${key}" 0 16 key)
  set(${variable} "${key}" PARENT_SCOPE)
endfunction()

# A test program sees the documents' header (documents.cmake) and is one
# unity build of all its files, which reads the test libraries' headers
# once, and is not optimized whatever az's build type: its time goes into
# starting az, not into its own code.
function(az_test_program target)
  az_strict_warnings(${target})
  target_include_directories(${target} PRIVATE ${AZ_DOCUMENTS_INCLUDE_DIR})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  az_light_optimization(${target})
endfunction()
# In a debug build (the sanitizers'), line tables are debugging information
# enough: a report still names each frame's function, file and line.
function(az_light_optimization target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  elseif(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -g1)
  else()
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# az_find_python_with(VARIABLE MODULE WHAT PACKAGE): in the cache variable,
# a Python 3 that has the module, of WHAT in Debian's PACKAGE: AZ_PYTHON,
# or else Debian's own. The module is looked up, not imported.
macro(az_find_python_with variable module what package)
  set(${variable} "" CACHE FILEPATH "A Python 3 that has ${what} (${package})")
  if(NOT ${variable})
    foreach(candidate ${AZ_PYTHON} /usr/bin/python3)
      execute_process(COMMAND ${candidate} -c "import importlib.util, sys; sys.exit(not importlib.util.find_spec('${module}'))"
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        set(${variable} ${candidate} CACHE FILEPATH "" FORCE)
        break()
      endif()
    endforeach()
  endif()
  az_require_for_tests(${variable} "${what} for Python" ${package})
endmacro()

# A Python 3 with the Unicorn CPU emulator, which watches az's memory and
# runs the macOS az (the import of the module loads its library of every
# CPU it emulates).
macro(az_find_unicorn_python)
  az_find_python_with(AZ_UNICORN_PYTHON unicorn "the Unicorn CPU emulator" python3-unicorn)
endmacro()

if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  # The test program of an emulated az is one of this machine (emulated.cmake).
elseif(WIN32)
  # Debian ships GoogleTest as sources for other toolchains
  # (googletest_mingw.cmake); nlohmann-json is header-only, so its headers
  # are copied where the cross compiler can see them without the host's
  # other headers.
  find_path(AZ_GOOGLETEST_SOURCES CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  az_require_for_tests(AZ_GOOGLETEST_SOURCES "GoogleTest's sources" googletest)
  include(${CMAKE_CURRENT_LIST_DIR}/googletest_mingw.cmake)
  az_cached_googletest_for_mingw(${AZ_GOOGLETEST_SOURCES} cached_googletest)
  if(cached_googletest)
    find_package(GTest CONFIG REQUIRED PATHS ${cached_googletest} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  else()
    set(INSTALL_GTEST OFF)
    add_subdirectory(${AZ_GOOGLETEST_SOURCES} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    az_light_optimization(gtest)
    az_light_optimization(gtest_main)
  endif()
  find_path(AZ_JSON_INCLUDE_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
  az_require_for_tests(AZ_JSON_INCLUDE_DIR nlohmann-json nlohmann-json3-dev)
  file(COPY ${AZ_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/json-include)
  add_library(nlohmann_json INTERFACE)
  target_include_directories(nlohmann_json SYSTEM INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/json-include)
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
else()
  find_package(GTest QUIET)
  az_require_for_tests(GTest_FOUND GoogleTest libgtest-dev)
  find_package(nlohmann_json 3 QUIET)
  az_require_for_tests(nlohmann_json_FOUND nlohmann-json nlohmann-json3-dev)
  if(NOT AZ_SANITIZE)
    find_program(AZ_STRACE strace)
    az_require_for_tests(AZ_STRACE "strace, which shows what az asks of the kernel" strace)
  endif()
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/wine_runner.cmake)
  set(wine_run ${CMAKE_BINARY_DIR}/wine-run)
  az_wine_runner(${CMAKE_BINARY_DIR}/wineprefix ${wine_run})
  # wine-run gives the cross-compiled tests a prefix of their own inside the build tree.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run})

  # One wineserver serves the whole run: each test then starts in a fraction
  # of the time, and no test starts while a server is shutting down.
  add_test(NAME wineserver_start COMMAND ${wine_run} --start-server)
  add_test(NAME wineserver_stop COMMAND ${wine_run} --stop-server)
  set_tests_properties(wineserver_start PROPERTIES FIXTURES_SETUP wineserver)
  set_tests_properties(wineserver_stop PROPERTIES FIXTURES_CLEANUP wineserver)
  set(test_properties PROPERTIES FIXTURES_REQUIRED wineserver)
elseif(CMAKE_CROSSCOMPILING AND NOT APPLE)
  # The machine has no binfmt_misc, so the test program starts each az of
  # another CPU through the user-mode emulator that the table of targets names.
  az_target_field(qemu "The tests of Linux on another CPU" emulator)
  find_program(AZ_QEMU ${qemu})
  az_require_for_tests(AZ_QEMU "qemu's user-mode emulator" qemu-user-static)
endif()
