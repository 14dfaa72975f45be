/* SPDX-FileCopyrightText: 2026 The az developers
 * SPDX-License-Identifier: MIT
 * The part of macOS's <unistd.h> that az uses, for the cross build only:
 * write(2) as its manual page gives it, on the LP64 ABI of both CPUs. */
#ifndef AZ_MACOS_UNISTD_H
#define AZ_MACOS_UNISTD_H

typedef unsigned long size_t;
typedef long ssize_t;

#define STDOUT_FILENO 1

#ifdef __cplusplus
extern "C" {
#endif
ssize_t write(int fildes, const void *buf, size_t nbyte);
#ifdef __cplusplus
}
#endif

#endif
