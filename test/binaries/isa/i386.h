// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// The planted faults that only i386's own instructions make (../planted):
// a system call (getpid), the thread register and a time counter.
static inline long planted_system_call(void)
{
	long result;
	__asm__ volatile("int $0x80" : "=a"(result) : "a"(20L) : "memory");
	return result;
}

static inline unsigned long planted_thread_register(void)
{
	unsigned long value;
	__asm__ volatile("mov %%gs:0, %0" : "=r"(value));
	return value;
}

static inline unsigned long long planted_time_counter(void)
{
	unsigned int low, high;
	__asm__ volatile("rdtsc" : "=a"(low), "=d"(high));
	return (unsigned long long)high << 32 | low;
}
