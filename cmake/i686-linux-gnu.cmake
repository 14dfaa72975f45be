# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Linux on 32-bit x86, whose compiler is named for the i686 but whose
# multiarch folders are Debian's i386.
set(az_cross_triple i686-linux-gnu)
set(az_cross_processor i686)
set(az_cross_multiarch i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
