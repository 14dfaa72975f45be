// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: the environment, found past the end of the argument
// vector, with no symbol and no call.
#include <unistd.h>

int main(int argc, char **argv)
{
	char **environment = argv + argc + 1;
	if (environment[0] != nullptr && environment[0][0] == 'H')
		(void)!write(1, "H\n", 2);
	return 0;
}
