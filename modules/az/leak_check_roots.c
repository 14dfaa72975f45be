/* SPDX-FileCopyrightText: 2026 The az developers
 * SPDX-License-Identifier: MIT
 * Linked into the sanitized az only. LeakSanitizer's scan of the globals
 * costs more than the rest of a start: its own runtime, linked into the
 * program, has megabytes of them. Fewer roots can only report more blocks
 * as leaked, never fewer, and az allocates nothing. */
const char *__lsan_default_options(void);

const char *__lsan_default_options(void)
{
	return "use_globals=0";
}
