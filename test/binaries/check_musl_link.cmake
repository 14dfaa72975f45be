# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Reads the linker's map of a program linked against musl and fails unless
# its C library (libc.a) and C start files (crt1.o or Scrt1.o, crti.o, crtn.o) are
# musl's, and at least one object of musl's libc.a went in, and no C++
# runtime (libstdc++, libc++, libsupc++) was part of the link at all.
# Usage: cmake -DMAP=az.map -DMUSL_LIBC=/usr/lib/x86_64-linux-musl/libc.a -P check_musl_link.cmake
file(READ ${MAP} map)
get_filename_component(musl_dir ${MUSL_LIBC} DIRECTORY)
string(REGEX MATCHALL "[^ \t\n()]*/(libc\\.a|S?crt1\\.o|crti\\.o|crtn\\.o)" c_library_files "${map}")
if(NOT c_library_files)
  message(FATAL_ERROR "${MAP} names no C library or start file")
endif()
foreach(file IN LISTS c_library_files)
  get_filename_component(dir ${file} DIRECTORY)
  get_filename_component(dir ${dir} REALPATH)
  get_filename_component(expected ${musl_dir} REALPATH)
  if(NOT dir STREQUAL expected)
    message(FATAL_ERROR "${MAP}: ${file} is not musl's (${musl_dir})")
  endif()
endforeach()
if(NOT map MATCHES "${MUSL_LIBC}\\([^)]+\\)")
  message(FATAL_ERROR "${MAP}: nothing of ${MUSL_LIBC} was linked in")
endif()
if(map MATCHES "lib(std|sup)c\\+\\+|libc\\+\\+")
  string(REGEX MATCH "[^\n]*lib(std|sup)?c\\+\\+[^\n]*" line "${map}")
  message(FATAL_ERROR "${MAP}: a C++ runtime was part of the link: ${line}")
endif()
message(STATUS "${MAP}: musl's C library and start files, no C++ runtime")
