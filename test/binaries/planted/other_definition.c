// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: a second global definition, which another object could
// take in place of a library's (an interposed start-up hook).
int helper(int value);

int helper(int value)
{
	return value + 1;
}

int main(void)
{
	return helper(-1);
}
