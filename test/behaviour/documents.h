// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// The three answers as callers expect them, byte for byte, each with the one
// line feed that follows the document, and the words that ask for each.
#pragma once

#include "az_documents.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace az_test {

// From the fixture's files in test/documents, compiled in (az_documents.h,
// made at configure time).
inline const std::string version_output(az_documents::version, sizeof az_documents::version - 1);
inline const std::string account_output(az_documents::account, sizeof az_documents::account - 1);
inline const std::string token_output(az_documents::token, sizeof az_documents::token - 1);

struct Query {
	const char *name;
	std::vector<std::string> words;
	const std::string &output;
};

inline const std::vector<Query> queries = {
    {"version", {"version"}, version_output},
    {"account_show", {"account", "show"}, account_output},
    {"get_access_token", {"account", "get-access-token"}, token_output},
};

// What az answers to a whole argument vector after its name.
inline std::string expected_output(const std::vector<std::string> &words)
{
	if (!words.empty() && words[0] == "version")
		return version_output;
	if (words.size() >= 2 && words[0] == "account" && words[1] == "show")
		return account_output;
	if (words.size() >= 2 && words[0] == "account" && words[1] == "get-access-token")
		return token_output;
	return "";
}

// Checks a whole outcome: the expected bytes on standard output, nothing on
// standard error, exit status 0.
inline testing::AssertionResult answered(const Outcome &outcome, const std::string &expected)
{
	if (outcome.out != expected)
		return testing::AssertionFailure() << "printed [" << outcome.out << "]";
	if (!outcome.err.empty())
		return testing::AssertionFailure() << "wrote to standard error: " << outcome.err;
	if (outcome.exit_code != 0)
		return testing::AssertionFailure() << "exit status " << outcome.exit_code << ", signal "
						   << outcome.signal;
	return testing::AssertionSuccess();
}

// Runs az with the words and checks its whole outcome.
inline testing::AssertionResult answers(const std::vector<std::string> &words, const std::string &expected)
{
	testing::AssertionResult result = answered(run_az(words), expected);
	if (!result) {
		result << " for the words";
		for (const std::string &word : words)
			result << " [" << word.substr(0, 40) << (word.size() > 40 ? "...]" : "]");
	}
	return result;
}

inline testing::AssertionResult answers_as_the_table_says(const std::vector<std::string> &words)
{
	return answers(words, expected_output(words));
}

} // namespace az_test
