// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Each answer, as a caller parses it: the exact bytes, the JSON they hold, and
// the layout of the text.
#include "child_process.h"
#include "documents.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace az_test {
namespace {

struct Document {
	Query query;
	size_t bytes;             // without the trailing line feed
	size_t lines;
	char indentation;         // the one character that indents every line
	std::string compact_json; // members, values and order, re-serialised
};

const Document documents[] = {
    {queries[0], 155, 6, ' ',
     R"({"azure-cli":"2.50.0","azure-cli-core":"2.50.0","azure-cli-telemetry":"1.0.8","extensions":{}})"},
    {queries[1], 176, 10, '\t',
     R"({"environmentName":"AzureCloud","homeTenantId":"xxx","id":"xxx","tenantId":"xxx",)"
     R"("user":{"name":"user@example.com","type":"user"}})"},
    {queries[2], 118, 6, '\t',
     R"({"accessToken":"ab.cd.ef","subscription":"xxx-xx-xx","tenant":"xx-xx-xx","tokenType":"Bearer"})"},
};

class Documents : public testing::TestWithParam<Document> {};

TEST_P(Documents, AreWrittenByteForByte)
{
	EXPECT_TRUE(answers(GetParam().query.words, GetParam().query.output));
}

TEST_P(Documents, AreTheSameBytesInAFile)
{
	EXPECT_TRUE(answered(run_az(GetParam().query.words, Output::file), GetParam().query.output));
}

TEST_P(Documents, ParseAsJsonWithExactlyTheListedMembersInOrder)
{
	std::string out = run_az(GetParam().query.words).out;
	nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(out);
	EXPECT_EQ(parsed.dump(), GetParam().compact_json);
}

TEST_P(Documents, HaveTheFixedLayout)
{
	const Document &document = GetParam();
	std::string out = run_az(document.query.words).out;
	ASSERT_EQ(out.size(), document.bytes + 1);
	EXPECT_EQ(out.substr(out.size() - 2), "}\n") << "one line feed, right after the closing brace";
	EXPECT_EQ(out.find('\r'), std::string::npos);
	EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), document.lines);

	size_t start = 0;
	for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
		std::string line = out.substr(start, end - start);
		ASSERT_FALSE(line.empty());
		EXPECT_NE(line.back(), ' ') << line;
		EXPECT_NE(line.back(), '\t') << line;
		size_t indent = line.find_first_not_of(" \t");
		EXPECT_EQ(line.substr(0, indent), std::string(indent, document.indentation)) << line;
	}
}

INSTANTIATE_TEST_SUITE_P(Queries, Documents, testing::ValuesIn(documents),
			 [](const testing::TestParamInfo<Document> &test_case) { return std::string(test_case.param.query.name); });

} // namespace
} // namespace az_test
