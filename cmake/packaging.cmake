# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Packages, made from the install rules: on Linux a .tar.gz (bin/az, the
# manual page, README and LICENSE) and a .deb that offers /usr/bin/az and
# az(1) through the alternatives, with README, the copyright file, the
# changelog and the lintian overrides; on macOS a .tar.gz as on Linux; on
# Windows a .zip holding bin/az.exe, README and LICENSE. The release
# (release/tool, by scripts/package.sh) takes CPack's .deb, which it makes
# again with the .deb's copyright file of the notices of what az links,
# and makes every other package itself of the plain install (cmake
# --install), with NOTICES beside LICENSE. Two builds of one commit give
# the same bytes: every time inside is SOURCE_DATE_EPOCH, by default the
# last commit's date.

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

# The .deb takes its own az and CMake package and the Debian files, and
# leaves LICENSE, which its copyright file holds; the archives take a plain
# install (package-config.cmake).
set(CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} az ALL /)
set(CPACK_AZ_DEB_INSTALL_CMAKE_PROJECTS)
foreach(component az_DebianRuntime az_Documentation az_DebianManualPage az_DebianDevelopment az_Debian)
  list(APPEND CPACK_AZ_DEB_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} az ${component} /)
endforeach()
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
elseif(APPLE)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME macOS-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${az_authors} <${az_contact}>")
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # /usr/bin/az and az(1) are offered through Debian's alternatives, set up and taken down by these;
  # the trigger sets them up again when another package's /usr/bin/az goes away.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/release/debian/postinst ${PROJECT_SOURCE_DIR}/release/debian/prerm
    ${PROJECT_SOURCE_DIR}/release/debian/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # dpkg's name for the target's CPU, from the table of targets: the first
  # of its .debs' architectures. Without a row, a native build's is dpkg's
  # own, and a cross build makes no .deb rather than one named for this machine.
  if(AZ_TARGET)
    az_target_field(debian_architectures "The .deb" debian)
    list(GET debian_architectures 0 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  elseif(CMAKE_CROSSCOMPILING)
    set(CPACK_GENERATOR TGZ)
    message(STATUS "No .deb: the table of targets has no Debian architecture for Linux on ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  # CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY before it as the synopsis; its lines are project.json's.
  string(JSON lines LENGTH "${AZ_PROJECT}" description)
  math(EXPR last "${lines} - 1")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION)
  foreach(index RANGE ${last})
    string(JSON line GET "${AZ_PROJECT}" description ${index})
    string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "${line}\n")
  endforeach()
  string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
endif()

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
