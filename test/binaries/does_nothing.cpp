// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// A program that does nothing, built and linked as az is, with az's entry
// point: what it asks of the system is the start-up of the build alone,
// which the checks of az's calls take as the start-up that az may make
// (posix_test.cpp for a dynamic Linux az, check_windows_calls.sh under Wine).
#ifdef _WIN32
int wmain(int, wchar_t **)
#else
int main()
#endif
{
	return 0;
}
