# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Linux on IBM Z (s390x), big-endian.
set(az_cross_triple s390x-linux-gnu)
set(az_cross_processor s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
