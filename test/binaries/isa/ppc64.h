// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// The planted faults that only 64-bit POWER's own instructions make (../planted):
// a system call (getpid), the thread register and a time counter.
static inline long planted_system_call(void)
{
	register long number __asm__("r0") = 20;
	register long value __asm__("r3");
	__asm__ volatile("sc" : "=r"(value), "+r"(number) : : "memory", "cr0");
	return value;
}

static inline unsigned long planted_thread_register(void)
{
	unsigned long value;
	__asm__ volatile("mr %0, 13" : "=r"(value));
	return value;
}

static inline unsigned long long planted_time_counter(void)
{
	unsigned long long ticks;
	__asm__ volatile("mftb %0" : "=r"(ticks));
	return ticks;
}
