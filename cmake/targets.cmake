# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# The build's row of the table of targets (targets.json): the row whose
# system and processor are the target's. AZ_TARGET is its name, or empty
# where the table has no row for the target: a plain build for any system
# works without one; what needs a fact of the row asks az_target_field,
# which stops configure, naming the fact, where there is none.
get_filename_component(AZ_TARGETS_TABLE ${CMAKE_CURRENT_LIST_DIR}/../targets.json ABSOLUTE)
file(READ ${AZ_TARGETS_TABLE} az_targets_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${AZ_TARGETS_TABLE})
set(AZ_TARGET "")
string(JSON az_targets_count LENGTH "${az_targets_json}")
math(EXPR az_targets_last "${az_targets_count} - 1")
foreach(index RANGE ${az_targets_last})
  string(JSON name MEMBER "${az_targets_json}" ${index})
  string(JSON system GET "${az_targets_json}" ${name} system)
  string(JSON processor GET "${az_targets_json}" ${name} processor)
  if(system STREQUAL CMAKE_SYSTEM_NAME AND processor STREQUAL CMAKE_SYSTEM_PROCESSOR)
    set(AZ_TARGET ${name})
  endif()
endforeach()

# az_target_field(VARIABLE WHAT KEY...): the row's value at KEY... (a JSON
# array as a CMake list), or a stop of configure that says WHAT needs it.
function(az_target_field variable what)
  if(NOT AZ_TARGET)
    message(FATAL_ERROR "${what} needs the row of ${CMAKE_SYSTEM_NAME} on ${CMAKE_SYSTEM_PROCESSOR} in "
      "${AZ_TARGETS_TABLE}, which has none: add one")
  endif()
  string(JSON value ERROR_VARIABLE missing GET "${az_targets_json}" ${AZ_TARGET} ${ARGN})
  string(JSON type ERROR_VARIABLE missing TYPE "${az_targets_json}" ${AZ_TARGET} ${ARGN})
  if(missing)
    list(JOIN ARGN "." key)
    message(FATAL_ERROR "${what} needs ${key} of the row ${AZ_TARGET} in ${AZ_TARGETS_TABLE}, which has none")
  endif()
  if(type STREQUAL "ARRAY")
    string(JSON length LENGTH "${value}")
    set(items "")
    if(length GREATER 0)
      math(EXPR last "${length} - 1")
      foreach(i RANGE ${last})
        string(JSON item GET "${value}" ${i})
        list(APPEND items "${item}")
      endforeach()
    endif()
    set(value "${items}")
  endif()
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()
