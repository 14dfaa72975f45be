// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
/* The bytes that `az version` writes, embedded at build time from the file
 * named by PAYLOAD_FILE, so that every contender writes exactly the same. */
__asm__(".section .rodata\n"
	".global payload\n.hidden payload\npayload:\n"
	".incbin \"" PAYLOAD_FILE "\"\n"
	".global payload_end\n.hidden payload_end\npayload_end:\n"
	".previous");
extern const char payload[], payload_end[];
