// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// The three answers as callers expect them, byte for byte, each with the one
// line feed that follows the document.
#pragma once

#include "child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace az_test {

inline const std::string version_output =
    "{\n"
    "            \"azure-cli\":\"2.50.0\",\n"
    "            \"azure-cli-core\":\"2.50.0\",\n"
    "            \"azure-cli-telemetry\":\"1.0.8\",\n"
    "            \"extensions\":{}\n"
    "        }\n";

inline const std::string account_output =
    "{\n"
    "\t\t\t\t\"environmentName\":\"AzureCloud\",\n"
    "\t\t\t\t\"homeTenantId\":\"xxx\",\n"
    "\t\t\t\t\"id\":\"xxx\",\n"
    "\t\t\t\t\"tenantId\":\"xxx\",\n"
    "\t\t\t\t\"user\":{\n"
    "\t\t\t\t\t\"name\":\"user@example.com\",\n"
    "\t\t\t\t\t\"type\":\"user\"\n"
    "\t\t\t\t}\n"
    "\t\t\t}\n";

inline const std::string token_output =
    "{\n"
    "\t\t\t\t\"accessToken\":\"ab.cd.ef\",\n"
    "\t\t\t\t\"subscription\":\"xxx-xx-xx\",\n"
    "\t\t\t\t\"tenant\":\"xx-xx-xx\",\n"
    "\t\t\t\t\"tokenType\":\"Bearer\"\n"
    "\t\t\t}\n";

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
