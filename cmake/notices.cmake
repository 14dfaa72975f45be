# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# az_notices(target): each time the target is linked, cmake/notices.sh reads
# its linker's map and writes NOTICES (the notices of the code of others
# that went into it) and the Debian copyright file with those components,
# into the top of the build tree; AZ_NOTICES names that folder. The notices
# need the map of GNU ld (or a linker that writes the same) and bash.
function(az_notices target)
  find_program(AZ_BASH bash)
  if(NOT AZ_BASH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" OR APPLE)
    message(STATUS "No NOTICES: they are read from the map of GNU ld, with bash")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${AZ_BASH} ${PROJECT_SOURCE_DIR}/cmake/notices.sh ${CMAKE_CURRENT_BINARY_DIR}/${target}.map
      ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/NOTICES ${PROJECT_BINARY_DIR}/copyright
    VERBATIM)
  set(AZ_NOTICES ${PROJECT_BINARY_DIR} PARENT_SCOPE)
endfunction()
