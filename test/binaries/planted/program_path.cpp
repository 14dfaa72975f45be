// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: the program's path from the auxiliary vector (AT_EXECFN,
// 31), past the environment, so that it answers only when started as .../az.
#include <unistd.h>

int main(int argc, char **argv)
{
	char **entry = argv + argc + 1;
	while (*entry != nullptr)
		entry++;
	for (unsigned long *pair = reinterpret_cast<unsigned long *>(entry + 1); pair[0] != 0; pair += 2)
		if (pair[0] == 31 && (reinterpret_cast<const char *>(pair[1]))[0] == '/')
			(void)!write(1, "x\n", 2);
	return 0;
}
