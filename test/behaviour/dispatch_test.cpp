// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Which words are answered: the whole words of the table, in place, whatever
// follows them; everything else is silent with exit status 0.
#include "child_process.h"
#include "documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace az_test {
namespace {

#ifdef _WIN32
// A command line holds at most 32,767 characters, so the words are short there.
constexpr size_t long_word_size = 30'000;
#else
constexpr size_t long_word_size = 100 * 1024;
#endif

struct Trailing {
	const char *name;
	std::vector<std::string> words;
};

std::vector<std::string> many_words(size_t count)
{
	std::vector<std::string> words;
	for (size_t i = 0; i < count; i++)
		words.push_back(i % 2 ? "-o" : "x");
	return words;
}

const Trailing trailing_words[] = {
    {"output_tsv", {"--output", "tsv"}},
    {"query", {"--query", "user.name"}},
    {"output_none", {"-o", "none"}},
    {"help", {"--help"}},
    {"version_word", {"version"}},
    {"show_word", {"show"}},
    {"empty_word", {""}},
    {"non_ascii", {"\xc3\xa9t\xc3\xa9", "\xe2\x80\x94", "\xff\xfe"}},
    {"ten_thousand_words", many_words(10'000)},
    {"one_long_word", {std::string(long_word_size, 'w')}},
};

class TrailingWords : public testing::TestWithParam<std::tuple<Query, Trailing>> {};

TEST_P(TrailingWords, LeaveTheAnswerUnchanged)
{
	const auto &[query, trailing] = GetParam();
	std::vector<std::string> words = query.words;
	words.insert(words.end(), trailing.words.begin(), trailing.words.end());
	EXPECT_TRUE(answers(words, query.output));
}

INSTANTIATE_TEST_SUITE_P(Queries, TrailingWords,
			 testing::Combine(testing::ValuesIn(queries), testing::ValuesIn(trailing_words)),
			 [](const auto &test_case) {
				 return std::string(std::get<0>(test_case.param).name) + "_" + std::get<1>(test_case.param).name;
			 });

struct Silent {
	std::string name;
	std::vector<std::string> words;
};

void PrintTo(const Silent &silent, std::ostream *out)
{
	*out << silent.name;
}

// The lookalikes matter on Windows, where a narrow C runtime would map them to ASCII.
const Silent silent_inputs[] = {
    {"no_words", {}},
    {"upper_case", {"VERSION"}},
    {"capitalised", {"Version"}},
    {"leading_hyphen", {"-version"}},
    {"option_form", {"--version"}},
    {"trailing_space", {"version "}},
    {"leading_space", {" version"}},
    {"extra_letter", {"versions"}},
    {"prefix", {"vers"}},
    {"first_letter", {"v"}},
    {"option_before_command", {"--debug", "version"}},
    {"empty_first_word", {"", "version"}},
    {"two_words_in_one", {"account show"}},
    {"joined", {"accountshow"}},
    {"sub_command_alone", {"show"}},
    {"token_alone", {"get-access-token"}},
    {"account_alone", {"account"}},
    {"account_version", {"account", "version"}},
    {"account_empty", {"account", ""}},
    {"account_empty_then_show", {"account", "", "show"}},
    {"account_option_then_show", {"account", "--output", "show"}},
    {"account_upper_show", {"account", "SHOW"}},
    {"account_show_trailing_space", {"account", "show "}},
    {"account_show_prefix", {"account", "sho"}},
    {"account_token_prefix", {"account", "get-access"}},
    {"account_token_extra", {"account", "get-access-tokens"}},
    {"account_token_underscores", {"account", "get_access_token"}},
    {"capitalised_account", {"Account", "show"}},
    {"reordered", {"show", "account"}},
    {"control_byte", {"version\x01"}},
    {"fullwidth_version", {"\xef\xbd\x96\xef\xbd\x85\xef\xbd\x92\xef\xbd\x93\xef\xbd\x89\xef\xbd\x8f\xef\xbd\x8e"}},
    {"fullwidth_show", {"account", "\xef\xbd\x93\xef\xbd\x88\xef\xbd\x8f\xef\xbd\x97"}},
    {"hyphen_u2010", {"account", "get\xe2\x80\x90" "access\xe2\x80\x90" "token"}},
    {"non_breaking_hyphen", {"account", "get\xe2\x80\x91" "access\xe2\x80\x91" "token"}},
    {"combining_mark", {"version\xcc\x81"}},
    {"accented_letter", {"versi\xc3\xb3n"}},
    {"zero_width_space", {"ver\xe2\x80\x8bsion"}},
    {"latin1_byte", {"versi\xf3n"}},
    // Code units whose low byte is a letter of the table, or 0, where a narrowing
    // comparison of UTF-16 would take them for it: U+0176 and U+0165, U+0100 at the end,
    // and U+7665, whose high byte is "v" and low byte "e".
    {"low_byte_v", {"\xc5\xb6" "ersion"}},
    {"low_byte_e", {"v\xc5\xa5" "rsion"}},
    {"low_byte_nul_at_end", {"version\xc4\x80"}},
    {"high_byte_v", {"v\xe7\x99\xa5" "rsion"}},
    {"low_byte_s_in_show", {"account", "\xc5\xb3" "how"}},
    {"low_byte_nul_after_show", {"account", "show\xc4\x80"}},
};

// Control bytes at the start, inside and at the end of each word of the
// table: a carriage return as a script with Windows line endings passes it,
// a line feed, a tab, and the others.
std::vector<Silent> control_byte_inputs()
{
	static const std::vector<std::pair<const char *, std::string>> controls = {
	    {"carriage_return", "\r"}, {"line_feed", "\n"}, {"tab", "\t"}, {"start_of_heading", "\x01"},
	    {"escape", "\x1b"}, {"delete", "\x7f"}, {"crlf", "\r\n"}};
	// Each word of each query, once for the words before it and itself.
	std::vector<std::pair<std::vector<std::string>, size_t>> words;
	for (const Query &query : queries)
		for (size_t changed = 0; changed < query.words.size(); changed++) {
			auto same_start = [&](const std::pair<std::vector<std::string>, size_t> &seen) {
				auto end = query.words.begin() + static_cast<std::ptrdiff_t>(changed) + 1;
				return seen.second == changed && std::equal(query.words.begin(), end, seen.first.begin());
			};
			if (std::none_of(words.begin(), words.end(), same_start))
				words.push_back({query.words, changed});
		}
	std::vector<Silent> inputs;
	for (const auto &[control_name, control] : controls) {
		for (const auto &[table_words, changed] : words) {
			const std::string &word = table_words[changed];
			const std::pair<const char *, std::string> places[] = {
			    {"start", control + word}, {"inside", word.substr(0, 3) + control + word.substr(3)}, {"end", word + control}};
			for (const auto &[place, changed_word] : places) {
				std::vector<std::string> line = table_words;
				line[changed] = changed_word;
				std::string name = std::string(control_name) + "_" + place + "_of_" + table_words[changed] +
						   (changed ? "_after_" + table_words[0] : "");
				std::replace(name.begin(), name.end(), '-', '_');
				inputs.push_back({name, line});
			}
		}
	}
	return inputs;
}

class SilentInputs : public testing::TestWithParam<Silent> {};

TEST_P(SilentInputs, PrintNothingAndExitZero)
{
	EXPECT_TRUE(answers(GetParam().words, ""));
}

INSTANTIATE_TEST_SUITE_P(Table, SilentInputs, testing::ValuesIn(silent_inputs),
			 [](const auto &test_case) { return test_case.param.name; });
INSTANTIATE_TEST_SUITE_P(ControlBytes, SilentInputs, testing::ValuesIn(control_byte_inputs()),
			 [](const auto &test_case) { return test_case.param.name; });

TEST(Dispatch, EmptyArgumentVectorIsSilent)
{
	EXPECT_TRUE(answered(run({az_path(), {}}), ""));
}

TEST(Dispatch, ProgramNameIsNotExamined)
{
	for (const char *name : {"version", "account", "", "/usr/bin/az"}) {
		Launch launch{az_path(), {name, "version"}};
		EXPECT_EQ(run(launch).out, version_output) << name;
		launch.argv = {name};
		EXPECT_EQ(run(launch).out, "") << name;
	}
}

// A launch of the program at the path, with word 0 and the words; a
// program of another CPU runs under the emulator.
Launch started_as(const std::string &program, const std::string &name, const std::vector<std::string> &words)
{
	Launch launch = emulated() ? Launch{AZ_EMULATOR, {"qemu", "-0", name, program}} : Launch{program, {name}};
	launch.argv.insert(launch.argv.end(), words.begin(), words.end());
	return launch;
}

// Copies and links of az under the names of the table's words, and az
// started by another program that replaces itself with it, answer the
// same: the name and the path it is started under play no part.
TEST(Dispatch, AnswersTheSameUnderOtherNames)
{
	std::filesystem::path directory = temporary_path("az names");
	std::filesystem::create_directories(directory);
	std::string suffix = std::filesystem::path(az_path()).extension().string();
	std::vector<std::string> programs;
	for (const char *name : {"version", "account"}) {
		std::filesystem::copy_file(az_path(), directory / (name + suffix));
		programs.push_back((directory / (name + suffix)).string());
	}
#ifndef _WIN32
	std::filesystem::create_symlink(az_path(), directory / "show");
	programs.push_back((directory / "show").string());
#endif
	for (const std::string &program : programs) {
		for (const Query &query : queries) {
			EXPECT_TRUE(answered(run(started_as(program, program, query.words)), query.output)) << program;
			EXPECT_TRUE(answered(run(started_as(program, "az", query.words)), query.output)) << program;
		}
		EXPECT_TRUE(answered(run(started_as(program, program, {})), "")) << program;
		EXPECT_TRUE(answered(run(started_as(program, program, {"show"})), "")) << program;
	}
#if !defined(_WIN32) && !defined(AZ_LOADED)
	for (const Query &query : queries) {
		Launch direct = started_as(az_path(), az_path(), query.words);
		Launch launch("/usr/bin/env", {"env", direct.program});
		launch.argv.insert(launch.argv.end(), direct.argv.begin() + 1, direct.argv.end());
		EXPECT_TRUE(answered(run(launch), query.output)) << "started by env";
	}
#endif
	std::filesystem::remove_all(directory);
}

// The seeded vectors are checked in shards, which parallel tests share. Each
// start under Wine costs about 0.1 s, so Windows checks the first shard: a
// tenth of the same 3,000 vectors.
constexpr int near_miss_count = 3000;
constexpr int near_miss_shards = 10;
#ifdef _WIN32
constexpr int near_miss_shards_checked = 1;
#else
constexpr int near_miss_shards_checked = near_miss_shards;
#endif

// Words a letter away from the table's, reordered or joined, checked against
// the table itself.
std::vector<std::string> near_miss(std::mt19937 &random)
{
	static const std::vector<std::vector<std::string>> bases = [] {
		std::vector<std::vector<std::string>> result;
		for (const Query &query : queries)
			result.push_back(query.words);
		result.push_back({"account"});
		result.push_back({"show"});
		return result;
	}();
	static const std::string letters = "abcdefghijklmnopqrstuvwxyzAZ-_ .\t\r\n\x01\x7f";
	auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };

	std::vector<std::string> words = bases[pick(bases.size())];
	for (size_t extra = pick(3); extra > 0; extra--)
		words.push_back(bases[pick(bases.size())][0]);
	std::string &word = words[pick(words.size())];
	char letter = letters[pick(letters.size())];
	switch (pick(7)) {
	case 0:
		word.insert(pick(word.size() + 1), 1, letter);
		break;
	case 1:
		word.erase(pick(word.size()), 1);
		break;
	case 2:
		word[pick(word.size())] = letter;
		break;
	case 3: {
		char &c = word[pick(word.size())];
		c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
		break;
	}
	case 4:
		std::shuffle(words.begin(), words.end(), random);
		break;
	case 5:
		if (words.size() > 1) {
			words[0] += std::string(pick(2), '-') + words[1];
			words.erase(words.begin() + 1);
		}
		break;
	case 6:
		break; // left as it is: the table's own words must still be answered
	}
	return words;
}

class NearMisses : public testing::TestWithParam<int> {};

// About half of the vectors drawn are drawn again later: each is checked
// once, in the shard of its first draw.
TEST_P(NearMisses, GetTheTablesAnswer)
{
	std::mt19937 random(20261215);
	std::set<std::vector<std::string>> drawn;
	for (int i = 0; i < near_miss_count; i++) {
		std::vector<std::string> words = near_miss(random);
		if (drawn.insert(words).second && i % near_miss_shards == GetParam()) {
			ASSERT_TRUE(answers_as_the_table_says(words)) << "near miss " << i;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Seeded, NearMisses, testing::Range(0, near_miss_shards_checked));

// A C runtime that expanded wildcards would turn "v*" into the file "version" here.
TEST(Dispatch, WildcardsAreNotExpanded)
{
	std::filesystem::path directory = temporary_path("az wildcards");
	std::filesystem::create_directories(directory);
	for (const char *name : {"version", "account", "show"})
		std::ofstream(directory / name).put('x');
	for (const std::vector<std::string> &words :
	     std::vector<std::vector<std::string>>{{"v*"}, {"?ersion"}, {"acc*", "show"}, {"account", "s*"}}) {
		Launch launch = az_launch(words);
		launch.directory = directory.u8string();
		EXPECT_TRUE(answered(run(launch), "")) << words[0];
	}
	std::filesystem::remove_all(directory);
}

TEST(Dispatch, EnvironmentAndWorkingDirectoryChangeNothing)
{
	std::filesystem::path directory = temporary_path("az test dir \xc3\xbc \xe2\x9c\x93");
	std::filesystem::create_directories(directory);
	for (const Query &query : queries) {
		Launch launch = az_launch(query.words);
		launch.environment = std::vector<std::string>{};
		EXPECT_TRUE(answered(run(launch), query.output)) << "empty environment";

		launch.environment = std::vector<std::string>{"HOME=/nonexistent", "XDG_CONFIG_HOME=/nonexistent",
							      "LANG=tr_TR.UTF-8", "LC_ALL=C", "PATH="};
		launch.directory = directory.u8string();
		EXPECT_TRUE(answered(run(launch), query.output)) << "odd environment and directory";
	}
	std::filesystem::remove(directory);
}

} // namespace
} // namespace az_test
