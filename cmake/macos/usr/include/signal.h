/* SPDX-FileCopyrightText: 2026 The az developers
 * SPDX-License-Identifier: MIT
 * The part of macOS's <signal.h> that az uses, for the cross build only:
 * signal(3) as its manual page gives it, and SIGPIPE's number and SIG_IGN's
 * value in the system's ABI. */
#ifndef AZ_MACOS_SIGNAL_H
#define AZ_MACOS_SIGNAL_H

#define SIGPIPE 13

typedef void (*sig_t)(int);
#define SIG_IGN ((sig_t)1)

#ifdef __cplusplus
extern "C" {
#endif
sig_t signal(int sig, sig_t func);
#ifdef __cplusplus
}
#endif

#endif
