// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// A standard output that cannot take the answer costs the answer, never the
// exit status: no signal death, no message, exit status 0.
#include "child_process.h"
#include "documents.h"

#include <gtest/gtest.h>

namespace az_test {
namespace {

struct Fault {
	const char *name;
	Output output;
};

const Fault faults[] = {
    {"closed_pipe", Output::closed_pipe},
    {"closed", Output::closed},
    {"read_only", Output::read_only},
#ifdef _WIN32
    {"detached", Output::detached},
#else
    {"full_device", Output::full_device},
#endif
};

class Faults : public testing::TestWithParam<std::tuple<Query, Fault>> {};

TEST_P(Faults, ExitZeroSilently)
{
	const auto &[query, fault] = GetParam();
	Outcome outcome = run_az(query.words, fault.output);
	EXPECT_EQ(outcome.signal, 0);
	EXPECT_EQ(outcome.exit_code, 0);
	EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(Queries, Faults, testing::Combine(testing::ValuesIn(queries), testing::ValuesIn(faults)),
			 [](const auto &test_case) {
				 return std::string(std::get<0>(test_case.param).name) + "_" + std::get<1>(test_case.param).name;
			 });

} // namespace
} // namespace az_test
