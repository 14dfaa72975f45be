// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: a time counter read without a system call.
int main(void)
{
	unsigned long long ticks;
#if defined(__aarch64__)
	__asm__ volatile("mrs %0, cntvct_el0" : "=r"(ticks));
#elif defined(__arm__)
	// The generic timer's virtual count, through coprocessor 15.
	__asm__ volatile("mrrc p15, 1, %Q0, %R0, c14" : "=r"(ticks));
#elif defined(__powerpc64__)
	__asm__ volatile("mftb %0" : "=r"(ticks));
#elif defined(__s390x__)
	__asm__ volatile("stck %0" : "=Q"(ticks) : : "cc");
#elif defined(__x86_64__) || defined(__i386__)
	unsigned int low, high;
	__asm__ volatile("rdtsc" : "=a"(low), "=d"(high));
	ticks = (unsigned long long)high << 32 | low;
#else
#error "no planted time counter for this CPU: there is one for x86-64, i386, arm64, arm, ppc64le and s390x"
#endif
	return ticks > 1000000000000ULL;
}
