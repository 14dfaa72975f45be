// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Preloaded into every process of wine-run's Wine, its wineserver included.
// Debian's Wine keeps a prefix's server in /run/user/UID/wine while that
// folder opens, else in a folder of TMPDIR or /tmp whose name the prefix
// keeps (its file "wineserver"), and each process looks anew as it starts:
// once a login makes the folder, or the last logout takes it away, the next
// program finds no server and starts a second one, with Wine's services and
// without the registry that the first holds. Failing to open that one
// folder, every process of the prefix takes the one that the prefix names.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

DIR *opendir(const char *name) {
  char runtime_folder[32];
  snprintf(runtime_folder, sizeof runtime_folder, "/run/user/%u", (unsigned)getuid());
  if (strcmp(name, runtime_folder) == 0) {
    errno = ENOENT;
    return NULL;
  }
  DIR *(*next)(const char *) = (DIR * (*)(const char *)) dlsym(RTLD_NEXT, "opendir");
  return next(name);
}
