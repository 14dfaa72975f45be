# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
"""Runs a command (apt-get update) holding apt's lock of the package lists,
/var/lib/apt/lists/lock, once another package manager has released it,
waiting up to SECONDS: apt-get takes that lock without waiting, whatever
DPkg::Lock::Timeout says, which it honours for dpkg's locks alone. The lock
is fcntl's, which belongs to the process, and the command runs in this
process, so apt-get takes it again as its own.
Usage: python3 scripts/hold_apt_lists.py SECONDS COMMAND..."""
import fcntl
import os
import sys
import time

LOCK = "/var/lib/apt/lists/lock"

seconds, command = int(sys.argv[1]), sys.argv[2:]
lock = os.open(LOCK, os.O_RDWR | os.O_CREAT, 0o640)
deadline = time.monotonic() + seconds
while True:
    try:
        fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        break
    except OSError:
        if time.monotonic() > deadline:
            sys.exit(f"another package manager held {LOCK} for longer than {seconds} seconds")
        time.sleep(1)
os.set_inheritable(lock, True)
os.execvp(command[0], command)
