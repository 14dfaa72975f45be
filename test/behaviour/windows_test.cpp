// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Windows: the words are split from the command line by the C runtime's
// rules and compared as UTF-16, and the answer is the same bytes through cmd.
#include "child_process.h"
#include "documents.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <random>

namespace az_test {
namespace {

struct CommandLine {
	const char *name;
	std::string line; // what follows the program's name
	const std::string &output;
};

const std::string nothing;

const CommandLine command_lines[] = {
    {"quoted_words", R"("account" "show")", account_output},
    {"quoted_sub_command", R"(account "get-access-token")", token_output},
    {"quotes_inside_words", R"(acc"ount" sh"ow")", account_output},
    {"quote_at_start", R"("ver"sion)", version_output},
    {"unclosed_quote", R"("version)", version_output},
    {"tab_between_words", "account\tshow", account_output},
    {"runs_of_spaces", "   account    show   ", account_output},
    {"two_words_quoted_as_one", R"("version x")", nothing},
    {"sub_command_quoted_with_command", R"("account show")", nothing},
    {"escaped_quotes_kept", R"(\"version\")", nothing},
    {"escaped_closing_quote_kept", R"("version\")", nothing},
    {"backslashes_before_quote", R"(\\"version")", nothing},
    {"backslash_inside_word", R"(a\ccount show)", nothing},
    {"trailing_backslash", R"(version\)", nothing},
    {"empty_quoted_first_word", R"("" version)", nothing},
    {"empty_quoted_sub_command", R"(account "" show)", nothing},
    {"joined_by_empty_quotes", R"(account""show)", nothing},
};

class CommandLines : public testing::TestWithParam<CommandLine> {};

TEST_P(CommandLines, AreSplitAsTheCRuntimeSplitsThem)
{
	Launch launch(az_path(), {});
	launch.command_line = "az " + GetParam().line;
	EXPECT_TRUE(answered(run(launch), GetParam().output));
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLines, testing::ValuesIn(command_lines),
			 [](const auto &test_case) { return std::string(test_case.param.name); });

// Random words of spaces, tabs, quotes, backslashes and non-ASCII text,
// quoted by the usual rules, reach az as the same words.
TEST(QuotedWords, RandomWordsKeepTheirMeaning)
{
	const std::vector<std::string> pieces = {
	    "version", "account", "show", "get-access-token", " ", "\t", "\"", "\\", "\\\\\"", "a", "-",
	    "\xc3\xa9", "\xef\xbd\x96", "\xe2\x80\x91", "\xf0\x9f\x98\x80", "",
	    // UTF-16 code units whose low or high byte is a letter of the table, or 0: U+0176,
	    // U+0165, U+0100, U+7665, U+7300.
	    "\xc5\xb6", "\xc5\xa5", "\xc4\x80", "\xe7\x99\xa5", "\xe7\x8c\x80"};
	std::mt19937 random(15122026);
	auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
	for (int i = 0; i < 100; i++) {
		std::vector<std::string> words;
		for (size_t count = pick(5); count > 0; count--) {
			std::string word;
			for (size_t n = 1 + pick(2) * pick(4); n > 0; n--)
				word += pieces[pick(pieces.size())];
			words.push_back(word);
		}
		ASSERT_TRUE(answers_as_the_table_says(words));
	}
}

TEST(Console, CmdRunsTheSameBytes)
{
	wchar_t system[MAX_PATH];
	UINT n = GetSystemDirectoryW(system, MAX_PATH);
	std::string cmd;
	for (UINT i = 0; i < n; i++)
		cmd += static_cast<char>(system[i]);
	for (const Query &query : queries) {
		Launch launch(cmd + "\\cmd.exe", {});
		launch.command_line = "cmd /s /c \"\"" + az_path() + "\"";
		for (const std::string &word : query.words)
			*launch.command_line += " " + word;
		*launch.command_line += "\"";
		EXPECT_TRUE(answered(run(launch), query.output)) << *launch.command_line;
	}
}

} // namespace
} // namespace az_test
