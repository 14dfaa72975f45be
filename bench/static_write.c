// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
/* A static C program that writes the same bytes with one write(2). */
#include <unistd.h>

#include "payload.h"

int main(void)
{
	return write(STDOUT_FILENO, payload, (size_t)(payload_end - payload)) < 0;
}
