// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// What az asks of the kernel, seen by strace: a recognised query is one write
// of the whole answer; nothing opens, reads or connects, and silence writes nothing.
#include "child_process.h"
#include "documents.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace az_test {
namespace {

struct SystemCall {
	std::string name;
	std::string line;
};

// A trace that was never written, is empty or was cut short holds no call
// that could fail a check: a whole run begins with az's execve (strace) and
// ends with its exit, status 0.
bool whole_run(const std::vector<SystemCall> &calls)
{
	if (calls.empty())
		return false;
	if (emulated())
		return calls.back().line.rfind("exit_group(0)", 0) == 0;
	return calls.front().line.rfind("execve(\"" + az_path() + "\"", 0) == 0 &&
	       calls.back().line == "+++ exited with 0 +++";
}

// Under emulation the emulator itself reports az's system calls, one per
// line after the process id.
std::vector<SystemCall> trace(const std::vector<std::string> &words)
{
	std::string log = temporary_path("az-strace").string();
	Launch launch = emulated() ? Launch{AZ_EMULATOR, {"qemu", "-D", log, "-strace", "-0", "az", az_path()}}
				   : Launch{AZ_STRACE, {"strace", "-o", log, "-q", "-e", "signal=none", "--", az_path()}};
	launch.argv.insert(launch.argv.end(), words.begin(), words.end());
	EXPECT_TRUE(answered(run(launch), expected_output(words)));

	std::vector<SystemCall> calls;
	std::ifstream file(log);
	for (std::string line; std::getline(file, line);) {
		if (emulated())
			line.erase(0, line.find(' ') + 1);
		calls.push_back({line.substr(0, line.find('(')), line});
	}
	std::filesystem::remove(log);
	EXPECT_TRUE(whole_run(calls)) << "the trace of az shows no whole run, from its start to its exit";
	return calls;
}

// The one write of a whole answer of the given size to standard output, as
// strace shows it (the bytes begin with the opening brace) or as the
// emulator does (the address of the bytes).
std::regex whole_answer_written(size_t size)
{
	std::string n = std::to_string(size);
	return std::regex(emulated() ? "^write\\(1,0x[0-9a-f]+," + n + "\\) = " + n + "$"
				     : "^write\\(1, \"\\{\\\\n.*, " + n + "\\) = " + n + "$");
}

const std::set<std::string> file_and_network_calls = {
    "open", "openat", "openat2", "creat", "socket", "connect", "read", "readv", "pread64",
    "access", "faccessat", "faccessat2", "stat", "lstat", "newfstatat", "statx"};

// Before main, the dynamic loader of a dynamically linked az looks for a
// preload list, opens its cache and the C library, and reads the library
// through the descriptors it got; those calls are the loader's, not az's.
// Fed the calls in order, it tells which are the loader's own.
#ifdef AZ_DYNAMIC
constexpr bool dynamically_linked = true;
#else
constexpr bool dynamically_linked = false;
#endif

class DynamicLoaderCalls {
public:
	bool own(const SystemCall &call)
	{
		if (!dynamically_linked)
			return false;
		static const std::regex loader_open(
		    R"re(^openat\(AT_FDCWD, "(/etc/ld\.so\.cache|[^"]*/lib[^"/]*\.so(\.[0-9]+)*)", .*\) = ([0-9]+)$)re");
		static const std::regex on_descriptor(R"re(^(read|pread64|newfstatat)\(([0-9]+), )re");
		std::smatch match;
		if (std::regex_search(call.line, match, loader_open)) {
			descriptors.insert(match[3]);
			return true;
		}
		if (std::regex_search(call.line, match, on_descriptor))
			return descriptors.count(match[2]) > 0;
		return call.line.rfind("access(\"/etc/ld.so.preload\"", 0) == 0;
	}

private:
	std::set<std::string> descriptors;
};

const std::set<std::string> write_calls = {"write", "writev", "pwrite64", "pwritev", "pwritev2", "sendto", "sendmsg"};

class SystemCalls : public testing::Test {
protected:
	void SetUp() override
	{
#ifdef AZ_SANITIZED
		GTEST_SKIP() << "a sanitized build loads and reads its runtime";
#endif
	}
};

TEST_F(SystemCalls, RecognisedQueryIsOneWriteOfTheWholeAnswerAndOpensNothing)
{
	for (const Query &query : queries) {
		std::vector<std::string> words = query.words;
		words.push_back("--output");
		words.push_back("json");
		std::vector<std::string> writes;
		DynamicLoaderCalls loader;
		for (const SystemCall &call : trace(words)) {
			EXPECT_TRUE(loader.own(call) || file_and_network_calls.count(call.name) == 0) << call.line;
			if (write_calls.count(call.name))
				writes.push_back(call.line);
		}
		ASSERT_EQ(writes.size(), 1u) << query.name;
		EXPECT_TRUE(std::regex_match(writes[0], whole_answer_written(query.output.size()))) << writes[0];
	}
}

TEST_F(SystemCalls, SilentInputWritesNothing)
{
	for (const std::vector<std::string> &words :
	     std::vector<std::vector<std::string>>{{}, {"Version"}, {"account"}, {"account", "list"}}) {
		DynamicLoaderCalls loader;
		for (const SystemCall &call : trace(words)) {
			EXPECT_EQ(write_calls.count(call.name), 0u) << call.line;
			EXPECT_TRUE(loader.own(call) || file_and_network_calls.count(call.name) == 0) << call.line;
		}
	}
}

} // namespace
} // namespace az_test
