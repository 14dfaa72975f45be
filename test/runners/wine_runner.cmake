# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# az_wine_runner(PREFIX RUNNER): writes RUNNER, the one way every Windows
# program of the tests runs under Wine (wine-run.sh.in), for the Wine prefix
# PREFIX, and beside it RUNNER.so, the library that it preloads into Wine
# (hide_run_user.c), built by this machine's C compiler. The MSI's checks
# write theirs as a script:
#   cmake -DPREFIX=... -DRUNNER=... -P test/runners/wine_runner.cmake

function(az_wine_runner prefix runner)
  find_program(AZ_WINE NAMES wine wine64 NO_CMAKE_FIND_ROOT_PATH)
  az_require_for_tests(AZ_WINE Wine "wine wine64")
  find_program(AZ_WINESERVER NAMES wineserver NO_CMAKE_FIND_ROOT_PATH)
  az_require_for_tests(AZ_WINESERVER "Wine's server" wine64)
  # Without its preloader, Wine reserves the address ranges that Windows
  # programs need only after the kernel has laid out the process at random:
  # now and then the shared user data page is taken, and that process dies
  # as it starts (CreateProcessW fails with 1359, or a test prints nothing).
  get_filename_component(wine_directory ${AZ_WINE} REALPATH)
  get_filename_component(wine_directory ${wine_directory} DIRECTORY)
  find_program(AZ_WINE_PRELOADER NAMES wine64-preloader wine-preloader
    PATHS /usr/lib/wine ${wine_directory} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  az_require_for_tests(AZ_WINE_PRELOADER "Wine's preloader, without which Wine fails to start now and then"
    wine64-preloader)
  find_program(AZ_HOST_CC NAMES cc gcc NO_CMAKE_FIND_ROOT_PATH)
  az_require_for_tests(AZ_HOST_CC "a C compiler for this machine, which builds what wine-run preloads" gcc)

  set(source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hide_run_user.c)
  execute_process(COMMAND ${AZ_HOST_CC} -shared -fPIC -O2 -Wall -Werror -o ${runner}.so ${source}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${AZ_HOST_CC} does not build ${source}:\n${errors}")
  endif()
  set(AZ_WINEPREFIX ${prefix})
  set(AZ_WINE_PRELOAD ${runner}.so)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine-run.sh.in ${runner}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    @ONLY)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  macro(az_require_for_tests found what package)
    if(NOT ${found})
      message(FATAL_ERROR "The checks need ${what}: apt-get install ${package}")
    endif()
  endmacro()
  az_wine_runner(${PREFIX} ${RUNNER})
endif()
