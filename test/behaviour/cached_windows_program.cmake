# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# A Windows test program does not depend on az.exe, and its compile (the
# test libraries' headers, by MinGW-w64, one unity file) is most of what a
# Windows build tree compiles: it is kept in the user's cache once for each
# content of what makes it (its sources and every file beside them, the
# documents' header, its properties, the flags, the compiler, the toolchain
# file and the cached GoogleTest). A build tree whose program is there
# copies it beside its az.exe, where the program looks for az.exe, instead
# of compiling it; otherwise it compiles it and puts it there. Where
# GoogleTest is not cached (googletest_mingw.cmake), or the cache cannot be
# written to, nor is the program.

# Sets RESULT to the path of the program TARGET beside az.exe, which its tests
# run, once every property of the target is set.
function(az_cached_windows_program target result)
  set(${result} $<TARGET_FILE:${target}> PARENT_SCOPE)
  if(NOT cached_googletest OR NOT az_user_cache)
    return()
  endif()
  set(key "")
  foreach(property SOURCES COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_OPTIONS LINK_LIBRARIES
      UNITY_BUILD UNITY_BUILD_BATCH_SIZE)
    get_target_property(value ${target} ${property})
    string(APPEND key "${property} ${value}\n")
  endforeach()
  foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS LINK_OPTIONS)
    get_directory_property(value ${property})
    string(APPEND key "directory ${property} ${value}\n")
  endforeach()
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  string(APPEND key "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}} ${CMAKE_EXE_LINKER_FLAGS} ${cached_googletest}\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} --version OUTPUT_VARIABLE compiler_version)
  string(APPEND key "${compiler_version}\n")
  file(GLOB files LIST_DIRECTORIES false ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/* ${AZ_DOCUMENTS_INCLUDE_DIR}/*
    ${AZ_JSON_INCLUDE_DIR}/nlohmann/*)
  list(SORT files)
  # The folders of the sources and of the build tree are no part of what the program is.
  string(REPLACE "${PROJECT_BINARY_DIR}" "<build>" key "${key}")
  string(REPLACE "${PROJECT_SOURCE_DIR}" "<source>" key "${key}")
  az_content_key(key "${key}" ${files} ${CMAKE_TOOLCHAIN_FILE})
  set(folder "${az_user_cache}/windows-test-${key}")
  set(cached "${folder}/program.exe")
  # A cache that cannot be written to is no cache.
  execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    return()
  endif()

  if(EXISTS "${cached}")
    # The target stays, built only when asked for.
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    set(copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${target}-${key}.exe)
    add_custom_command(OUTPUT ${copy} COMMAND ${CMAKE_COMMAND} -E copy ${cached} ${copy} DEPENDS ${cached} VERBATIM)
    add_custom_target(${target}_from_cache ALL DEPENDS ${copy})
    set(${result} ${copy} PARENT_SCOPE)
  else()
    # Copied beside its place first, then renamed into it: a program there is always whole.
    string(SHA256 tree "${PROJECT_BINARY_DIR}")
    string(SUBSTRING "${tree}" 0 16 tree)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${cached}.${tree}.partial
      COMMAND ${CMAKE_COMMAND} -E rename ${cached}.${tree}.partial ${cached}
      VERBATIM)
  endif()
endfunction()
