# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Linux on arm64 (aarch64).
set(az_cross_triple aarch64-linux-gnu)
set(az_cross_processor aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
