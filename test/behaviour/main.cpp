// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// The main of the behaviour suite's programs: GoogleTest's, but a shard that
// selects no case fails, since a split that leaves a shard empty, or a
// program that holds no case, would pass while testing nothing. Where a
// filter chooses the cases (GTEST_FILTER or --gtest_filter), most shards
// may hold none of them, and such a shard passes.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	const int status = RUN_ALL_TESTS();
	if (testing::UnitTest::GetInstance()->test_to_run_count() == 0 && GTEST_FLAG_GET(filter) == "*") {
		std::fputs("This shard selected no case, and no filter was given.\n", stderr);
		return 1;
	}
	return status;
}
