// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Windows: what az.exe writes to a real console, read back from the screen
// buffer. The suite runs this program on a pseudo-terminal, where Wine gives
// it a console; az.exe is started on that same console, as when typed in.
#include "child_process.h"
#include "documents.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace az_test {
namespace {

// The console shows a tab as spaces up to the next multiple of 8 columns.
std::vector<std::wstring> screen_lines(const std::string &output)
{
	std::vector<std::wstring> lines(1);
	for (char c : output) {
		if (c == '\n')
			lines.emplace_back();
		else if (c == '\t')
			lines.back().append(8 - lines.back().size() % 8, L' ');
		else
			lines.back() += static_cast<wchar_t>(c);
	}
	lines.pop_back(); // what follows the last line feed
	return lines;
}

class ConsoleScreen : public testing::Test {
protected:
	void SetUp() override
	{
		console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
				      nullptr, OPEN_EXISTING, 0, nullptr);
		ASSERT_NE(console, INVALID_HANDLE_VALUE) << "no console: run this program on a terminal";
		ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &info));
	}

	void TearDown() override
	{
		if (console != INVALID_HANDLE_VALUE)
			CloseHandle(console);
	}

	// Fills the whole screen buffer with one character and puts the cursor at a place.
	void fill(wchar_t c, COORD cursor)
	{
		DWORD written;
		DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
		ASSERT_TRUE(FillConsoleOutputCharacterW(console, c, cells, COORD{0, 0}, &written));
		ASSERT_TRUE(SetConsoleCursorPosition(console, cursor));
	}

	std::wstring row(SHORT y)
	{
		std::wstring text(static_cast<size_t>(info.dwSize.X), L'\0');
		DWORD read = 0;
		ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(text.size()), COORD{0, y}, &read);
		text.resize(read);
		return text;
	}

	std::vector<std::wstring> rows(size_t count)
	{
		std::vector<std::wstring> texts;
		for (size_t y = 0; y < count; y++)
			texts.push_back(row(static_cast<SHORT>(y)));
		return texts;
	}

	COORD cursor()
	{
		CONSOLE_SCREEN_BUFFER_INFO now;
		GetConsoleScreenBufferInfo(console, &now);
		return now.dwCursorPosition;
	}

	// Starts az with the words on this console: no standard handles of its
	// own, so it writes to the console it inherits. Returns the exit status.
	DWORD run_on_console(const std::vector<std::string> &words)
	{
		std::string line = "az";
		for (const std::string &word : words)
			line += " " + word;
		std::wstring wide_line(line.begin(), line.end());
		std::wstring program(az_path().begin(), az_path().end());
		STARTUPINFOW startup{};
		startup.cb = sizeof startup;
		PROCESS_INFORMATION process{};
		if (!CreateProcessW(program.c_str(), wide_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
				    &startup, &process))
			return GetLastError() | 0x8000'0000u;
		WaitForSingleObject(process.hProcess, INFINITE);
		DWORD code = 0;
		GetExitCodeProcess(process.hProcess, &code);
		CloseHandle(process.hProcess);
		CloseHandle(process.hThread);
		return code;
	}

	HANDLE console = INVALID_HANDLE_VALUE;
	CONSOLE_SCREEN_BUFFER_INFO info{};
};

TEST_F(ConsoleScreen, HoldsEachDocumentsLinesWithTheCursorBelowThem)
{
	for (const Query &query : queries) {
		fill(L' ', COORD{0, 0});
		ASSERT_EQ(run_on_console(query.words), 0u) << query.name;
		std::vector<std::wstring> expected = screen_lines(query.output);
		std::vector<std::wstring> screen = rows(expected.size() + 2);
		for (size_t y = 0; y < screen.size(); y++) {
			std::wstring line = y < expected.size() ? expected[y] : L"";
			line.resize(static_cast<size_t>(info.dwSize.X), L' ');
			EXPECT_TRUE(screen[y] == line) << query.name << ": row " << y << " differs";
		}
		COORD at = cursor();
		EXPECT_EQ(at.X, 0) << query.name;
		EXPECT_EQ(at.Y, static_cast<SHORT>(expected.size())) << query.name;
	}
}

TEST_F(ConsoleScreen, SilentInputLeavesItUntouched)
{
	for (const std::vector<std::string> &words :
	     std::vector<std::vector<std::string>>{{}, {"Version"}, {"account"}, {"account", "list"}}) {
		fill(L'.', COORD{3, 4});
		std::vector<std::wstring> before = rows(static_cast<size_t>(info.dwSize.Y));
		ASSERT_EQ(run_on_console(words), 0u);
		EXPECT_TRUE(rows(before.size()) == before) << "the screen changed for " << words.size() << " words";
		COORD at = cursor();
		EXPECT_EQ(at.X, 3);
		EXPECT_EQ(at.Y, 4);
	}
}

} // namespace
} // namespace az_test
