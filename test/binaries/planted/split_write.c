// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: the answer written in two writes, which a reader could take
// apart.
#include <signal.h>
#include <unistd.h>

static const char document[] = "{\n}\n";

int main(void)
{
	signal(SIGPIPE, SIG_IGN);
	(void)!write(STDOUT_FILENO, document, 2);
	(void)!write(STDOUT_FILENO, document + 2, 2);
	return 0;
}
