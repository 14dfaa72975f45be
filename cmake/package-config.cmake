# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Read by cpack for each package it makes: the archives take their times from
# SOURCE_DATE_EPOCH.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
