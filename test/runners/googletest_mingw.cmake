# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# GoogleTest for MinGW-w64, which Debian ships only as sources. It is built
# once for each content of those sources, compiler and toolchain file, into
# a folder of the user's cache that every Windows build tree then takes:
# the library comes out the same each time, and its compile is a third of
# what the Windows tests compile. Where AZ_GOOGLETEST_CACHE is empty, or the
# build there fails, the build tree builds its own from the same sources.

set(AZ_GOOGLETEST_CACHE "${az_user_cache}" CACHE PATH
  "Where GoogleTest is built once for the MinGW-w64 toolchain (empty: in each build tree)")

# Sets RESULT to the folder of the cached GoogleTest's CMake package, built
# there first if needed, or to "" where there is none.
function(az_cached_googletest_for_mingw sources result)
  set(${result} "" PARENT_SCOPE)
  if(NOT AZ_GOOGLETEST_CACHE)
    return()
  endif()
  # Unoptimized, as the tests' own code: the time of the Windows tests goes
  # into starting az under Wine.
  set(build_options -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O0 -DNDEBUG" -DBUILD_GMOCK=OFF)
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${sources}/*")
  list(SORT files)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} --version OUTPUT_VARIABLE compiler_version)
  file(SHA256 "${CMAKE_TOOLCHAIN_FILE}" toolchain_hash)
  set(key "${build_options}\n${CMAKE_CXX_COMPILER}\n${compiler_version}\n${toolchain_hash}\n")
  foreach(file IN LISTS files)
    file(SHA256 "${file}" file_hash)
    string(APPEND key "${file} ${file_hash}\n")
  endforeach()
  string(SHA256 key "${key}")
  string(SUBSTRING "${key}" 0 16 key)
  set(folder "${AZ_GOOGLETEST_CACHE}/googletest-mingw-${key}")
  set(package "${folder}/lib/cmake/GTest")

  if(NOT EXISTS "${package}/GTestConfig.cmake")
    # A cache that cannot be written to is no cache: the build tree builds its own.
    execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${AZ_GOOGLETEST_CACHE}" RESULT_VARIABLE status)
    if(status EQUAL 0)
      file(LOCK "${folder}.lock" GUARD FUNCTION TIMEOUT 900 RESULT_VARIABLE status)
    endif()
    if(NOT status EQUAL 0)
      message(WARNING "GoogleTest cannot be cached in ${AZ_GOOGLETEST_CACHE} (${status}), so this build tree builds its own")
      return()
    endif()
    if(NOT EXISTS "${package}/GTestConfig.cmake")
      message(STATUS "Building GoogleTest for MinGW-w64 into ${folder}")
      # Installed beside the folder and renamed into place once complete.
      set(work "${folder}.partial")
      file(REMOVE_RECURSE "${work}")
      execute_process(
        COMMAND ${CMAKE_COMMAND} -S "${sources}" -B "${work}/build" -G "${CMAKE_GENERATOR}"
          "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}" "-DCMAKE_INSTALL_PREFIX=${work}/install" ${build_options}
        RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
      if(status EQUAL 0)
        execute_process(COMMAND ${CMAKE_COMMAND} --build "${work}/build" --target install
          RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
      endif()
      if(NOT status EQUAL 0)
        message(WARNING "GoogleTest could not be built into ${work}, so this build tree builds its own:\n${log}")
        return()
      endif()
      file(RENAME "${work}/install" "${folder}" RESULT status)
      file(REMOVE_RECURSE "${work}")
      if(NOT status EQUAL 0)
        message(WARNING "GoogleTest could not be moved into ${folder} (${status}), so this build tree builds its own")
        return()
      endif()
    endif()
  endif()
  set(${result} "${package}" PARENT_SCOPE)
endfunction()
