// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: an environment variable, read through the C library.
// Declared here as the C library declares it, so that it builds for any
// target, the macOS cross build's minimal headers among them.
char *getenv(const char *name);

int main(void)
{
	return getenv("HOME") != 0;
}
