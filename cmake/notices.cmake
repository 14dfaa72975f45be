# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# az_notices(target): after each link of the target, the release tooling
# (release/tool) reads its linker's map and writes NOTICES (the notices
# of the code of others that the linker put into it) and the .deb's
# copyright file into the top of the build tree; AZ_NOTICES names that
# folder. They are made only where they can be right: az linked against
# musl or MinGW-w64, GNU ld's map, Python 3, and Debian's package database
# with the packages' copyright files. Where that is not so, configure says
# why in one line and no NOTICES is made or installed; should the notices
# fail all the same (an object or license the tooling does not know), the
# build says so and removes them. With AZ_REQUIRE_NOTICES (the presets and
# the release), configure stops instead, and so does the build.
# The first Python 3.9 or later on the PATH, started once to ask its
# version (FindPython would start it half a dozen times in each configure).
function(az_is_python_3_9 result candidate)
  execute_process(COMMAND ${candidate} -c "import sys; sys.exit(sys.version_info < (3, 9))"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
find_program(AZ_PYTHON NAMES python3 python VALIDATOR az_is_python_3_9
  DOC "Python 3.9 or later, which runs the release tooling")
find_program(AZ_DPKG_QUERY dpkg-query)

function(az_notices target libc)
  get_target_property(map ${target} AZ_LINK_MAP)
  set(why "")
  if(NOT libc MATCHES "^(musl|MinGW-w64|macOS's system library)")
    set(why "az links against ${libc}, whose notices the release tooling does not know")
  elseif(NOT map)
    set(why "they are read from the linker's map, and this linker writes none")
  elseif(NOT AZ_PYTHON)
    set(why "they are made with Python 3.9 or later, which was not found")
  elseif(APPLE)
    # The map names each object that went in; one of others stops the notices.
  elseif(NOT AZ_DPKG_QUERY)
    set(why "they name the Debian package of each linked object, and dpkg-query was not found")
  else()
    separate_arguments(link_flags NATIVE_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${link_flags} -Wl,--version
      OUTPUT_VARIABLE linker ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT linker MATCHES "^GNU ld ")
      set(why "they are read from GNU ld's map, and the linker is another")
    endif()
  endif()
  if(why)
    if(AZ_REQUIRE_NOTICES)
      message(FATAL_ERROR "AZ_REQUIRE_NOTICES is on, but the notices cannot be made: ${why}.")
    endif()
    message(STATUS "No NOTICES: ${why}.")
    return()
  endif()
  set(optional --optional)
  if(AZ_REQUIRE_NOTICES)
    set(optional "")
  endif()
  # The target is linked again, and so its notices made again, when the tooling or az's own copyright changes.
  file(GLOB tooling ${PROJECT_SOURCE_DIR}/release/tool/*.py)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${tooling} ${PROJECT_SOURCE_DIR}/release/debian/copyright)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${AZ_PYTHON} -m release.tool notices ${map} ${PROJECT_BINARY_DIR} ${optional}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
  set(AZ_NOTICES ${PROJECT_BINARY_DIR} PARENT_SCOPE)
endfunction()
