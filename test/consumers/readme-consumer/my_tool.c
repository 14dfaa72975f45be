/* SPDX-FileCopyrightText: 2026 The az developers */
/* SPDX-License-Identifier: MIT */
/* A tool under test as the README's examples have it: it starts the cloud
 * command-line tool, given with --cli PATH or found on the PATH as az, and
 * asks for its version. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	const char *az = argc > 2 && strcmp(argv[1], "--cli") == 0 ? argv[2] : "az";
	execlp(az, az, "version", (char *)NULL);
	perror(az);
	return 1;
}
