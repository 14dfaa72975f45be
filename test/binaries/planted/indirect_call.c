// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: a call through a pointer, such as one to a function that
// the vDSO's table names.
static int (*volatile chosen)(void);

int main(void)
{
	return chosen ? chosen() : 0;
}
