// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: an environment variable, read through the C library.
#include <stdlib.h>

int main(void)
{
	return getenv("HOME") != 0;
}
