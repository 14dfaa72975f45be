// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// The answers as callers expect them, byte for byte, each with the one line
// feed that follows the document, and the words that ask for each.
#pragma once

#include "az_documents.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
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
	std::string output;
};

// The queries of test/documents/queries.json, in its order.
inline const std::vector<Query> queries = [] {
	std::vector<Query> result;
	for (const az_documents::query &query : az_documents::queries) {
		std::vector<std::string> words;
		for (const char *const *word = query.words; *word != nullptr; ++word)
			words.emplace_back(*word);
		result.push_back({query.name, words, std::string(query.document, query.size)});
	}
	return result;
}();

// What az answers to a whole argument vector after its name: the document
// of the query whose words it starts with, or nothing.
inline std::string expected_output(const std::vector<std::string> &words)
{
	for (const Query &query : queries)
		if (words.size() >= query.words.size() && std::equal(query.words.begin(), query.words.end(), words.begin()))
			return query.output;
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
