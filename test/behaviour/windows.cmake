# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# What az.exe itself asks of Windows, from Wine's relay trace: the calls that
# the table of allowed calls gives, one write of each answer, nothing for
# silence, and nothing opened, read or queried, on one thread of one
# process, besides the C runtime's start-up: the calls of a program of the
# same build that does nothing. And what az.exe leaves on a real console.

find_program(AZ_BASH bash)
az_require_for_tests(AZ_BASH bash bash)
set(traced_version version --output json)
set(traced_account_show account show --query user.name)
set(traced_get_access_token account get-access-token -o tsv)
set(traced_no_words "")
set(traced_other_case Version)
set(traced_account_alone account)
set(traced_account_list account list)
az_allowed_calls(windows answer answer_calls)
az_allowed_calls(windows silence silence_calls)
string(JOIN "," answer_calls ${answer_calls})
string(JOIN "," silence_calls ${silence_calls})
add_executable(az_does_nothing ${PROJECT_SOURCE_DIR}/test/binaries/does_nothing.cpp)
az_program(az_does_nothing)
# And the same trace once a login has made the runtime folder where Debian's
# Wine looks for its server, and once the last logout has taken it away,
# since the wineserver started: still one process, on the run's one server.
set(traced_runtime_folder_made ${traced_version})
set(traced_runtime_folder_gone ${traced_version})
foreach(case version account_show get_access_token no_words other_case account_alone account_list
    runtime_folder_made runtime_folder_gone)
  set(in_namespace "")
  set(skipped "")
  if(case MATCHES "^runtime_folder_(.*)$")
    set(in_namespace ${PROJECT_SOURCE_DIR}/test/runners/with_runtime_folder.sh ${CMAKE_MATCH_1})
    set(skipped SKIP_RETURN_CODE 77)
  endif()
  add_test(NAME windows_calls_${case}
    COMMAND ${in_namespace} ${AZ_BASH} ${PROJECT_SOURCE_DIR}/test/binaries/check_windows_calls.sh ${wine_run}
      ${CMAKE_OBJDUMP} $<TARGET_FILE:az> $<TARGET_FILE:az_does_nothing> "${answer_calls}" "${silence_calls}"
      ${traced_${case}})
  set_tests_properties(windows_calls_${case} ${test_properties} ${skipped})
endforeach()

# Wine gives a program a console when it runs on a terminal: script(1)
# makes one, and az_console_tests reads what az.exe left on the console.
find_program(AZ_SCRIPT script)
az_require_for_tests(AZ_SCRIPT "script(1)" bsdutils)
add_executable(az_console_tests ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp ${CMAKE_CURRENT_LIST_DIR}/child_process_windows.cpp)
az_test_program(az_console_tests)
target_link_libraries(az_console_tests PRIVATE GTest::gtest_main)
target_compile_definitions(az_console_tests PRIVATE AZ_FILE_NAME="$<TARGET_FILE_NAME:az>" AZ_EMULATOR="")
target_link_options(az_console_tests PRIVATE -static)
add_dependencies(az_console_tests az)
az_cached_windows_program(az_console_tests console_program)
add_test(NAME console_shows_the_documents COMMAND ${AZ_SCRIPT} -qec "'${wine_run}' '${console_program}'" /dev/null)
set_tests_properties(console_shows_the_documents ${test_properties})
