// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: the thread register, through which the C library's
// thread block (and on Windows the process's environment block) is found
// (AZ_ISA_SNIPPETS is the instruction set's header, ../isa/NAME.h).
#include AZ_ISA_SNIPPETS

int main(void)
{
	return (int)(planted_thread_register() & 1);
}
