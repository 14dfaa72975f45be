// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: a fixed address, such as Windows's shared user page, whose
// clock is there to be read without a call.
int main(void)
{
	return *(volatile int *)0x7ffe0014 > 0;
}
