// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: a time counter read without a system call
// (AZ_ISA_SNIPPETS is the instruction set's header, ../isa/NAME.h).
#include AZ_ISA_SNIPPETS

int main(void)
{
	return planted_time_counter() > 1000000000000ULL;
}
