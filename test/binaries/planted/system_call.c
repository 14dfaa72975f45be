// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: a system call made by the program's own instructions
// (getpid, in each CPU's own way of calling the kernel: AZ_ISA_SNIPPETS is
// the instruction set's header, ../isa/NAME.h).
#include AZ_ISA_SNIPPETS

int main(void)
{
	return (int)planted_system_call();
}
