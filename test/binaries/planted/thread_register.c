// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: the thread register, through which the C library's
// thread block (and on Windows the process's environment block) is found.
int main(void)
{
	unsigned long value;
#if defined(__aarch64__)
	__asm__ volatile("mrs %0, tpidr_el0" : "=r"(value));
#elif defined(__arm__)
	__asm__ volatile("mrc p15, 0, %0, c13, c0, 3" : "=r"(value));
#elif defined(__i386__)
	__asm__ volatile("mov %%gs:0, %0" : "=r"(value));
#elif defined(__powerpc64__)
	__asm__ volatile("mr %0, 13" : "=r"(value));
#elif defined(__s390x__)
	__asm__ volatile("ear %0, %%a1" : "=d"(value));
#elif defined(__x86_64__) && defined(_WIN32)
	__asm__ volatile("mov %%gs:0x60, %0" : "=r"(value));
#elif defined(__x86_64__)
	__asm__ volatile("mov %%fs:0, %0" : "=r"(value));
#else
#error "no planted thread register for this CPU: there is one for x86-64, i386, arm64, arm, ppc64le and s390x"
#endif
	return (int)(value & 1);
}
