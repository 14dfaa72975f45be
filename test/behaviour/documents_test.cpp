// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Each answer, as a caller parses it: the exact bytes, the JSON they hold, and
// the layout of the text, which holds for the fixture's bytes as for az's.
#include "child_process.h"
#include "documents.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace az_test {
namespace {

// The documents' bytes are the fixture's (documents.h); what is said of
// each here is the one character that indents its lines.
struct Document {
	Query query;
	char indentation;
};

const Document documents[] = {
    {queries[0], ' '},
    {queries[1], '\t'},
    {queries[2], '\t'},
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

TEST_P(Documents, ParseAsJsonWithExactlyTheFixturesMembersInOrder)
{
	std::string out = run_az(GetParam().query.words).out;
	nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(out);
	ASSERT_TRUE(parsed.is_object()) << out;
	EXPECT_EQ(parsed.dump(), nlohmann::ordered_json::parse(GetParam().query.output).dump());
}

TEST_P(Documents, HaveTheFixedLayout)
{
	const Document &document = GetParam();
	std::string out = run_az(document.query.words).out;
	ASSERT_EQ(out, document.query.output);
	ASSERT_GE(out.size(), 2u);
	EXPECT_EQ(out.substr(out.size() - 2), "}\n") << "one line feed, right after the closing brace";
	EXPECT_EQ(out.find('\r'), std::string::npos);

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
