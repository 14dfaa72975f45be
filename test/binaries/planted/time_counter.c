// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: a time counter read without a system call.
int main(void)
{
	unsigned long long ticks;
#if defined(__aarch64__)
	__asm__ volatile("mrs %0, cntvct_el0" : "=r"(ticks));
#else
	unsigned int low, high;
	__asm__ volatile("rdtsc" : "=a"(low), "=d"(high));
	ticks = (unsigned long long)high << 32 | low;
#endif
	return ticks > 1000000000000ULL;
}
