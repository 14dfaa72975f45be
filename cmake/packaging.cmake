# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# CPack's archive of the plain install, for a build of one's own: on Linux
# and macOS a .tar.gz (bin/az, the manual page, the CMake package, README
# and LICENSE), on Windows a .zip of bin/az.exe, the CMake package, README
# and LICENSE. The release (release/tool, by scripts/package.sh) makes its
# packages itself, of the install in each build's stage/ and with the
# notices of what az links, and reads the build's row and time in
# release-build.json. Two builds of one commit give the same bytes: every
# time inside is SOURCE_DATE_EPOCH, by default the last commit's date.

foreach(fact name authors contact)
  string(JSON az_${fact} GET "${AZ_PROJECT}" ${fact})
endforeach()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  # The fallback, for a tree without git, is 2026-01-01.
  set(source_date_epoch 1767225600)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commit_time
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_status)
    if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
      set(source_date_epoch ${commit_time})
    endif()
  endif()
endif()

# The system in the packages' names: a row of the table of targets is named for it in lower case
# (release/tool/targets.py holds the rows to it).
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
elseif(APPLE)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME macOS-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
# What the release (release/tool) reads of the build besides its stage: its row of the table of targets (none
# for a system that has no row), the system in its packages' names, the components of its .deb and the time of
# every file of the release.
list(TRANSFORM AZ_DEBIAN_COMPONENTS APPEND "\"" OUTPUT_VARIABLE deb_components)
list(TRANSFORM deb_components PREPEND "\"")
list(JOIN deb_components ", " deb_components)
set(build_facts "\"target\": \"${AZ_TARGET}\", \"system_name\": \"${CPACK_SYSTEM_NAME}\"")
string(APPEND build_facts ", \"deb_components\": [${deb_components}], \"epoch\": ${source_date_epoch}")
# The files of the tools that make az, whose Debian packages the release names: the compilers, the linker that
# the C driver runs (which links az) and the C library's file that az links: musl's, or MinGW-w64's start-up.
if(APPLE)
  set(linker ${az_macos_linker})
else()
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-prog-name=ld OUTPUT_VARIABLE linker_name
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  find_program(linker ${linker_name} NO_CACHE REQUIRED)
endif()
set(tools "\"C compiler\": \"${CMAKE_C_COMPILER}\", \"C++ compiler\": \"${CMAKE_CXX_COMPILER}\"")
string(APPEND tools ", \"linker\": \"${linker}\"")
if(WIN32)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=crt2.o OUTPUT_VARIABLE start_file
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND tools ", \"C library\": \"${start_file}\"")
elseif(AZ_LIBC STREQUAL "musl")
  string(APPEND tools ", \"C library\": \"${AZ_MUSL_LIBC}\"")
endif()
string(APPEND build_facts ", \"tools\": {${tools}}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/release-build.json CONTENT "{@build_facts@}\n" @ONLY)

set(CPACK_PACKAGE_NAME ${az_name})
set(CPACK_PACKAGE_VENDOR "${az_authors}")
set(CPACK_PACKAGE_CONTACT "${az_contact}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${az_summary}")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The macOS az is stripped as it is linked: stripping it after would break its code signature.
if(NOT APPLE)
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_SOURCE_DATE_EPOCH ${source_date_epoch})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package-config.cmake)
include(CPack)
