// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// The planted faults that only 32-bit Arm's own instructions make (../planted):
// a system call (getpid), the thread register and a time counter.
static inline long planted_system_call(void)
{
	register long number __asm__("r7") = 20;
	register long value __asm__("r0");
	__asm__ volatile("svc #0" : "=r"(value) : "r"(number) : "memory");
	return value;
}

static inline unsigned long planted_thread_register(void)
{
	unsigned long value;
	__asm__ volatile("mrc p15, 0, %0, c13, c0, 3" : "=r"(value));
	return value;
}

// The generic timer's virtual count, through coprocessor 15.
static inline unsigned long long planted_time_counter(void)
{
	unsigned long long ticks;
	__asm__ volatile("mrrc p15, 1, %Q0, %R0, c14" : "=r"(ticks));
	return ticks;
}
