// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// The planted faults that only arm64's own instructions make (../planted):
// a system call (getpid), the thread register and a time counter.
static inline long planted_system_call(void)
{
	register long number __asm__("x8") = 172;
	register long value __asm__("x0");
	__asm__ volatile("svc #0" : "=r"(value) : "r"(number) : "memory");
	return value;
}

static inline unsigned long planted_thread_register(void)
{
	unsigned long value;
	__asm__ volatile("mrs %0, tpidr_el0" : "=r"(value));
	return value;
}

static inline unsigned long long planted_time_counter(void)
{
	unsigned long long ticks;
	__asm__ volatile("mrs %0, cntvct_el0" : "=r"(ticks));
	return ticks;
}
