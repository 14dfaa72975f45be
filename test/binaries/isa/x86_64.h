// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// The planted faults that only x86-64's own instructions make (../planted):
// a system call (getpid), the thread register and a time counter.
static inline long planted_system_call(void)
{
	long result;
	__asm__ volatile("syscall" : "=a"(result) : "a"(39L) : "rcx", "r11", "memory");
	return result;
}

// On Windows, %gs holds the thread's block, and in it the process's environment block.
static inline unsigned long planted_thread_register(void)
{
	unsigned long value;
#if defined(_WIN32)
	__asm__ volatile("mov %%gs:0x60, %0" : "=r"(value));
#else
	__asm__ volatile("mov %%fs:0, %0" : "=r"(value));
#endif
	return value;
}

static inline unsigned long long planted_time_counter(void)
{
	unsigned int low, high;
	__asm__ volatile("rdtsc" : "=a"(low), "=d"(high));
	return (unsigned long long)high << 32 | low;
}
