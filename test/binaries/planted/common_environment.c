// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Planted fault: a common symbol, which the linker binds to the C
// library's environment pointer of the same name, though no undefined
// symbol names it.
char **__environ;

int main(void)
{
	return __environ != 0 && __environ[0] != 0;
}
