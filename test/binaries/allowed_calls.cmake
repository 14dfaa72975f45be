# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# What az may ask of each platform, from the one table that every check
# reads (allowed_calls.json): "imports", the undefined global symbols of
# az's own objects; "answer" and "silence", the calls that az itself makes,
# in order, for an answer and for silence: system calls on Linux (strace,
# qemu and the memory watch), the loader's stand-ins on macOS and the calls
# of Wine's relay trace on Windows. JSON, since the Python checks read it as
# it is and CMake with string(JSON).
#
# az_allowed_calls(PLATFORM KEY VAR) sets VAR to that list, with a semicolon
# between the names.
set(AZ_ALLOWED_CALLS ${CMAKE_CURRENT_LIST_DIR}/allowed_calls.json)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${AZ_ALLOWED_CALLS})
file(READ ${AZ_ALLOWED_CALLS} az_allowed_calls_table)

function(az_allowed_calls platform key var)
  string(JSON count ERROR_VARIABLE error LENGTH "${az_allowed_calls_table}" ${platform} ${key})
  if(error)
    message(FATAL_ERROR "${AZ_ALLOWED_CALLS}: ${error}")
  endif()
  set(names "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON name GET "${az_allowed_calls_table}" ${platform} ${key} ${index})
      list(APPEND names ${name})
    endforeach()
  endif()
  set(${var} ${names} PARENT_SCOPE)
endfunction()

# This build's platform in the table.
if(WIN32)
  set(AZ_CALLS_PLATFORM windows)
elseif(APPLE)
  set(AZ_CALLS_PLATFORM macos)
else()
  set(AZ_CALLS_PLATFORM linux)
endif()
