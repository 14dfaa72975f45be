// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: a system call made by the program's own instructions
// (getpid, in each CPU's own way of calling the kernel).
int main(void)
{
	long result;
#if defined(__aarch64__)
	register long number __asm__("x8") = 172;
	register long value __asm__("x0");
	__asm__ volatile("svc #0" : "=r"(value) : "r"(number) : "memory");
	result = value;
#elif defined(__arm__)
	register long number __asm__("r7") = 20;
	register long value __asm__("r0");
	__asm__ volatile("svc #0" : "=r"(value) : "r"(number) : "memory");
	result = value;
#elif defined(__i386__)
	__asm__ volatile("int $0x80" : "=a"(result) : "a"(20L) : "memory");
#elif defined(__powerpc64__)
	register long number __asm__("r0") = 20;
	register long value __asm__("r3");
	__asm__ volatile("sc" : "=r"(value), "+r"(number) : : "memory", "cr0");
	result = value;
#elif defined(__s390x__)
	register long number __asm__("r1") = 20;
	register long value __asm__("r2");
	__asm__ volatile("svc 0" : "=r"(value) : "r"(number) : "memory");
	result = value;
#elif defined(__x86_64__)
	__asm__ volatile("syscall" : "=a"(result) : "a"(39L) : "rcx", "r11", "memory");
#else
#error "no planted system call for this CPU: there is one for x86-64, i386, arm64, arm, ppc64le and s390x"
#endif
	return (int)result;
}
