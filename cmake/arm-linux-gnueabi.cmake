# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Linux on 32-bit Arm, with Debian's armel compiler: ARMv5TE code and the
# soft-float calling convention, which a static program keeps to itself, so
# that one az runs on ARMv5, v6 and v7 alike.
set(az_cross_triple arm-linux-gnueabi)
set(az_cross_processor arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
