// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: a system call made by the program's own instructions.
int main(void)
{
	long result;
#if defined(__aarch64__)
	register long number __asm__("x8") = 172;
	register long value __asm__("x0");
	__asm__ volatile("svc #0" : "=r"(value) : "r"(number) : "memory");
	result = value;
#else
	__asm__ volatile("syscall" : "=a"(result) : "a"(39L) : "rcx", "r11", "memory");
#endif
	return (int)result;
}
