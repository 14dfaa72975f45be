// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// A program that does nothing, built and linked as az is: what it asks of
// the kernel is the start-up of the build (posix_test.cpp).
int main()
{
	return 0;
}
