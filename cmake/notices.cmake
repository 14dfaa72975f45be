# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# az_notices(target): each time the target is linked, cmake/notices.sh reads
# its linker's map and writes NOTICES (the notices of the code of others
# that went into it) and the Debian copyright file with those components,
# into the top of the build tree; AZ_NOTICES names that folder. The notices
# need the linker's map (the target's AZ_LINK_MAP, see az_program) and bash.
function(az_notices target)
  find_program(AZ_BASH bash)
  get_target_property(map ${target} AZ_LINK_MAP)
  if(NOT AZ_BASH OR NOT map)
    message(STATUS "No NOTICES: they are read from the linker's map, with bash")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${AZ_BASH} ${PROJECT_SOURCE_DIR}/cmake/notices.sh ${map}
      ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/NOTICES ${PROJECT_BINARY_DIR}/copyright
    VERBATIM)
  set(AZ_NOTICES ${PROJECT_BINARY_DIR} PARENT_SCOPE)
endfunction()
