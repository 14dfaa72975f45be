# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# What each build of az is: the symbols and the machine code of its own
# objects, what its instructions touch as it runs, its imports or ELF shape,
# the C library and start files the linker put into it, and the manual
# page. The notices of what the linker put into it are the release's
# (release/tool), whose unit tests and the release itself hold each link
# map to the table of components.

# What the checks know of the target's instruction set, which its row of
# the table of targets names, is in that instruction set's module
# (isa/ISA.py, and beside it the planted faults' snippets, ISA.h).
az_target_field(instruction_set "The checks of az's symbols, machine code and memory" isa)
execute_process(COMMAND ${AZ_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/instruction_set.py ${instruction_set}
  OUTPUT_VARIABLE instruction_set_facts COMMAND_ERROR_IS_FATAL ANY)
foreach(fact abi_defined abi_taken snippets unwatched)
  string(JSON ${fact} GET "${instruction_set_facts}" ${fact})
endforeach()

# What az's own objects can reach beyond its command line by themselves:
# their global symbols must be exactly the entry point and the calls it
# makes, the imports of the table of allowed calls (allowed_calls.json):
# getenv, environ, a file or another process is a symbol more, and a
# common symbol one that the linker binds elsewhere. Their machine code
# may make no system call, use no thread or segment register, read no
# counter, address no fixed location and call or jump indirectly only
# through those imports. A sanitized build is left out, since the
# sanitizers' instrumentation takes a set of runtime symbols and calls of
# its own that changes with the compiler. Each check is also run on planted
# faults (test/binaries/planted), one of each kind, and must refuse each.
if(NOT AZ_SANITIZE)
  az_allowed_calls(${AZ_CALLS_PLATFORM} imports allowed_symbols)
  if(WIN32)
    set(entry_point wmain)
  elseif(APPLE)
    set(entry_point _main)
  else()
    set(entry_point main)
  endif()
  # The planted programs define main, also for Windows; Mach-O's names carry an underscore.
  if(APPLE)
    set(planted_entry_point _main)
  else()
    set(planted_entry_point main)
  endif()
  string(JOIN "," allowed_list ${allowed_symbols})
  az_target_field(file_format "The check of az's machine code" objdump)
  set(check_machine_code ${AZ_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_machine_code.py ${CMAKE_OBJDUMP}
    ${file_format} ${instruction_set} ${allowed_list})
  add_test(NAME az_code_defines_main_and_takes_only_its_calls
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=$<TARGET_OBJECTS:az>" -DDEFINED=${entry_point}
      "-DALLOWED=${allowed_symbols}" "-DABI_DEFINED=${abi_defined}" "-DABI_TAKEN=${abi_taken}"
      -P ${CMAKE_CURRENT_LIST_DIR}/check_global_symbols.cmake)
  add_test(NAME az_machine_code_reaches_nothing_by_itself COMMAND ${check_machine_code} $<TARGET_OBJECTS:az>)

  # What each check says when it refuses the fault, and only then.
  # Mach-O's symbols carry a leading underscore.
  set(symbol_faults common_environment "has common symbols: _?__environ"
    environment_variable "takes from outside: [^;]*getenv" other_definition "defines: _?helper _?main;")
  set(machine_code_faults system_call ": makes a system call" thread_register ": uses (a segment or thread|a system|the thread) register"
    time_counter ": (reads a time or performance counter|uses a system register)"
    fixed_address ": addresses a fixed absolute location" indirect_call ": makes an indirect call or jump")
  foreach(kind symbol machine_code)
    set(faults ${${kind}_faults})
    while(faults)
      list(POP_FRONT faults fault refusal)
      add_library(planted_${fault} OBJECT ${CMAKE_CURRENT_LIST_DIR}/planted/${fault}.c)
      target_compile_definitions(planted_${fault} PRIVATE AZ_ISA_SNIPPETS="${snippets}")
      if(kind STREQUAL "symbol")
        add_test(NAME symbols_check_refuses_planted_${fault}
          COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=$<TARGET_OBJECTS:planted_${fault}>" -DDEFINED=${planted_entry_point}
            "-DALLOWED=${allowed_symbols}" "-DABI_DEFINED=${abi_defined}" "-DABI_TAKEN=${abi_taken}"
            -P ${CMAKE_CURRENT_LIST_DIR}/check_global_symbols.cmake)
        set(test symbols_check_refuses_planted_${fault})
      else()
        add_test(NAME machine_code_check_refuses_planted_${fault}
          COMMAND ${check_machine_code} $<TARGET_OBJECTS:planted_${fault}>)
        set(test machine_code_check_refuses_planted_${fault})
      endif()
      set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "${refusal}")
    endwhile()
  endforeach()
  target_compile_options(planted_common_environment PRIVATE -fcommon)
endif()

# The macOS stub library and headers hold the table's imports for macOS,
# checked on every build, since they are the sources of any macOS build.
add_test(NAME macos_stubs_hold_the_allowed_imports
  COMMAND ${CMAKE_COMMAND} -DTABLE=${AZ_ALLOWED_CALLS} -DSTUBS=${PROJECT_SOURCE_DIR}/cmake/macos/usr
    -P ${CMAKE_CURRENT_LIST_DIR}/check_macos_stubs.cmake)

if(WIN32 AND AZ_STATIC)
  add_test(NAME imports_only_system_dlls
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:az>
      -P ${CMAKE_CURRENT_LIST_DIR}/check_imports.cmake)
endif()

# A static Linux az has no program interpreter and no dynamic section, and
# is for the ELF machine of its row in the table of targets, its LOAD
# segments aligned to the pages of that CPU's kernels, as the build asks the
# linker (64 KB pages are common on arm64 and POWER servers, and a program
# aligned for 4 KB pages does not start there). pyelftools reads the file.
if(NOT WIN32 AND AZ_STATIC AND NOT AZ_SANITIZE)
  az_find_python_with(AZ_ELF_PYTHON elftools "the ELF reader pyelftools" python3-pyelftools)
  az_target_field(machine "The check of the ELF file" elf machine)
  az_target_field(align "The check of the ELF file" elf align)
  add_test(NAME az_is_a_static_executable
    COMMAND ${AZ_ELF_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_elf.py $<TARGET_FILE:az> ${machine} ${align})
endif()

# What the linker's map shows of a musl build: its C library and start files
# are musl's, and no C++ runtime was searched.
if(AZ_LIBC STREQUAL "musl")
  add_test(NAME az_links_musl_and_no_other_runtime
    COMMAND ${CMAKE_COMMAND} -DMAP=${AZ_LINK_MAP} -DMUSL_LIBC=${AZ_MUSL_LIBC}
      -P ${CMAKE_CURRENT_LIST_DIR}/check_musl_link.cmake)
endif()

# What az's own instructions touch as it runs, watched in an emulator of the
# CPU (Unicorn) for a static musl build: every access must lie in az's own
# sections, its stack frames or the argument vector and its strings, never
# in the environment, the auxiliary vector or the vDSO. Two planted programs
# that find the environment past the argument vector, and the program's
# path past that, must be refused. A CPU that Unicorn cannot run is not
# watched, and configure says why.
if(AZ_LIBC STREQUAL "musl")
  az_find_unicorn_python()
  # The watch reads the program with pyelftools, in the Python that has Unicorn.
  execute_process(COMMAND ${AZ_UNICORN_PYTHON} -c "import elftools" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The tests need pyelftools for ${AZ_UNICORN_PYTHON}: apt-get install python3-pyelftools")
  endif()
  set(watch ${AZ_UNICORN_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/watch_memory.py ${AZ_TARGET})
  if(unwatched)
    message(STATUS "az's memory accesses are not watched on ${CMAKE_SYSTEM_PROCESSOR}: ${unwatched}")
  else()
    set(watch_cases ${CMAKE_CURRENT_LIST_DIR}/watch_cases.json ${AZ_DOCUMENTS_DIR} ${AZ_ALLOWED_CALLS}
      ${PROJECT_SOURCE_DIR}/targets.json)
    add_test(NAME az_instructions_touch_only_their_own_memory_and_arguments
      COMMAND ${watch} $<TARGET_FILE:az> ${AZ_LINK_MAP} ${watch_cases} $<TARGET_OBJECTS:az>)
    foreach(fault_region environment_past_argv:environment program_path:auxiliary)
      string(REGEX REPLACE ":.*" "" fault ${fault_region})
      string(REGEX REPLACE ".*:" "" region ${fault_region})
      add_executable(planted_${fault} ${CMAKE_CURRENT_LIST_DIR}/planted/${fault}.cpp)
      az_program(planted_${fault})
      az_link_musl(planted_${fault} linked)
      set_target_properties(planted_${fault} PROPERTIES LINKER_LANGUAGE C)
      get_target_property(map planted_${fault} AZ_LINK_MAP)
      add_test(NAME memory_watch_refuses_planted_${fault}
        COMMAND ${watch} $<TARGET_FILE:planted_${fault}> ${map} ${watch_cases} $<TARGET_OBJECTS:planted_${fault}>)
      set_tests_properties(memory_watch_refuses_planted_${fault} PROPERTIES
        PASS_REGULAR_EXPRESSION "reads [0-9]+ bytes at 0x[0-9a-f]+, in the ${region}")
    endforeach()
  endif()
endif()

if(NOT WIN32)
  find_program(AZ_MAN man)
  az_require_for_tests(AZ_MAN "man(1)" man-db)
  add_test(NAME manual_page_renders_without_warnings
    COMMAND ${CMAKE_COMMAND} -DMAN=${AZ_MAN} -DPAGE=${PROJECT_BINARY_DIR}/az.1 -DVERSION=${PROJECT_VERSION}
      -P ${CMAKE_CURRENT_LIST_DIR}/check_man_page.cmake)
endif()
