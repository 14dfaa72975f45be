// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: the thread register, through which the C library's
// thread block (and on Windows the process's environment block) is found.
int main(void)
{
	unsigned long value;
#if defined(__aarch64__)
	__asm__ volatile("mrs %0, tpidr_el0" : "=r"(value));
#elif defined(_WIN32)
	__asm__ volatile("mov %%gs:0x60, %0" : "=r"(value));
#else
	__asm__ volatile("mov %%fs:0, %0" : "=r"(value));
#endif
	return (int)(value & 1);
}
