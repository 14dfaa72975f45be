# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Read by cpack for each package it makes: the archives take their times from
# SOURCE_DATE_EPOCH, and the .deb its own choice of install components.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_AZ_DEB_INSTALL_CMAKE_PROJECTS})
endif()
