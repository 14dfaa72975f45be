// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
/* The floor: a process that makes one write system call and exits, with no
 * C library and no start-up code at all (x86-64 Linux). */
#include "payload.h"

void _start(void)
{
	long result;
	__asm__ volatile("syscall"
			 : "=a"(result)
			 : "a"(1L), "D"(1L), "S"(payload), "d"(payload_end - payload)
			 : "rcx", "r11", "memory");
	__asm__ volatile("syscall" : : "a"(231L), "D"(0L) : "rcx", "r11");
	__builtin_unreachable();
}
