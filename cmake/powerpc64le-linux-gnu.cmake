# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Linux on POWER, little-endian (Debian's ppc64el).
set(az_cross_triple powerpc64le-linux-gnu)
set(az_cross_processor ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
