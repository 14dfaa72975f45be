// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// A program that does nothing, built as az is: under Wine its own calls are
// the C runtime's start-up and exit alone, which the check of az.exe's calls
// (check_windows_calls.sh) takes as the start-up that az.exe may make.
int wmain(int, wchar_t **)
{
	return 0;
}
