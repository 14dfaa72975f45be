#!/bin/sh
# SPDX-FileCopyrightText: 2026 The az developers
# SPDX-License-Identifier: MIT
# Runs a command in a mount namespace of its own, over an empty /run, where
# this user's runtime folder, /run/user/UID, has been made as by a login
# (made) or is not there, as after the last logout (gone): Debian's Wine
# looks there for a prefix's server while the folder exists. Only root can
# make the namespace; elsewhere the command is skipped (status 77).
# Usage: with_runtime_folder.sh made|gone COMMAND [ARGUMENTS...]
case $1 in
made | gone) ;;
*)
	echo "with_runtime_folder.sh: made or gone, not $1" >&2
	exit 2
	;;
esac
if [ "$(id -u)" -ne 0 ]; then
	echo "skipped: only root makes a mount namespace"
	exit 77
fi
if ! refusal=$(unshare --mount --propagation private true 2>&1); then
	echo "skipped: no mount namespace can be made here: $refusal"
	exit 77
fi
exec unshare --mount --propagation private sh -c '
	mount -t tmpfs -o mode=755 tmpfs /run && mkdir -m 755 /run/user || exit
	[ "$0" = gone ] || mkdir -m 700 "/run/user/$(id -u)" || exit
	exec "$@"' "$@"
