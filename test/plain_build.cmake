# Builds az as a user does, with no preset: configure with only the build
# type (and the compilers and linking of the suite's own build), build,
# install into a folder, and run the installed az.
file(REMOVE_RECURSE ${WORK_DIR})
foreach(step
    "-S;${SOURCE_DIR};-B;${WORK_DIR}/build;-DCMAKE_BUILD_TYPE=Release;-DCMAKE_C_COMPILER=${C_COMPILER};-DCMAKE_CXX_COMPILER=${CXX_COMPILER};-DAZ_STATIC=${STATIC}"
    "--build;${WORK_DIR}/build"
    "--install;${WORK_DIR}/build;--prefix;${WORK_DIR}/prefix")
  execute_process(COMMAND ${CMAKE_COMMAND} ${step} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
if(EXISTS ${WORK_DIR}/build/bin/az_tests)
  message(FATAL_ERROR "a plain build built the tests")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DAZ=${WORK_DIR}/prefix/bin/az -DEXPECTED=${EXPECTED}
  -P ${CMAKE_CURRENT_LIST_DIR}/consumer/check_az.cmake COMMAND_ERROR_IS_FATAL ANY)
