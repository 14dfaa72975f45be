# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# The emulated suite's program for Linux, built at configure time once for
# each content of its sources (test/emulated, test/behaviour, the documents'
# header), its options and the compiler, into a folder of the user's cache
# that every build tree of another Linux CPU then takes: the program does
# not depend on the CPU, and its compile is most of what such a build tree
# would do. Where AZ_SUITE_CACHE is empty or cannot be written to, the
# build tree holds it. A change of a source configures again, which builds
# the program anew.

set(AZ_SUITE_CACHE "${az_user_cache}" CACHE PATH
  "Where the emulated suite's program for Linux is built once for all CPUs (empty: in each build tree)")

# Sets RESULT to the program, built there first if needed, with the options
# given, which name no folder: the sources' folders are given here.
function(az_cached_suite result)
  file(GLOB files LIST_DIRECTORIES false ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/*
    ${PROJECT_SOURCE_DIR}/test/behaviour/* ${AZ_DOCUMENTS_INCLUDE_DIR}/*)
  list(SORT files)
  execute_process(COMMAND ${AZ_HOST_CXX} --version OUTPUT_VARIABLE compiler_version)
  az_content_key(key "${ARGN}\n${compiler_version}\n" ${files})

  set(root "${AZ_SUITE_CACHE}")
  if(root)
    execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory "${root}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      set(root "")
    endif()
  endif()
  if(NOT root)
    set(root "${CMAKE_BINARY_DIR}")
  endif()
  set(folder "${root}/emulated-suite-${key}")
  set(program "${folder}/az_emulated_tests")
  if(NOT EXISTS "${program}")
    # Held by the configure of another build tree while it builds the same
    # program, for as long as that takes on a loaded machine, and let go
    # when that process ends, however it ends.
    file(LOCK "${folder}.lock" GUARD FUNCTION)
    if(NOT EXISTS "${program}")
      message(STATUS "Building the emulated suite's program into ${folder}")
      # Built beside the folder and renamed into place once complete.
      set(work "${folder}.partial")
      file(REMOVE_RECURSE "${work}")
      file(COPY ${AZ_DOCUMENTS_INCLUDE_DIR}/ DESTINATION "${work}/documents-include")
      execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_FUNCTION_LIST_DIR} -B "${work}/build"
          -G "${CMAKE_GENERATOR}" ${ARGN} -DAZ_TEST_SOURCES=${PROJECT_SOURCE_DIR}/test/behaviour
          -DAZ_DOCUMENTS_INCLUDE_DIR=${work}/documents-include
        RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
      if(status EQUAL 0)
        execute_process(COMMAND ${CMAKE_COMMAND} --build "${work}/build" RESULT_VARIABLE status OUTPUT_VARIABLE log
          ERROR_VARIABLE log)
      endif()
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "The emulated suite's program could not be built in ${work}:\n${log}")
      endif()
      file(MAKE_DIRECTORY "${folder}")
      file(RENAME "${work}/build/az_emulated_tests" "${program}")
      file(REMOVE_RECURSE "${work}")
    endif()
  endif()
  set(${result} "${program}" PARENT_SCOPE)
endfunction()
