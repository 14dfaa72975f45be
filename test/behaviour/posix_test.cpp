// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// What az asks of the kernel, seen by strace following every process (or by
// the emulator, which reports the calls of the emulated process and of any
// it forks): the whole run is one process making exactly the calls of its
// start-up and then az's own, those of the table of allowed calls
// (test/binaries/allowed_calls.json) and exit_group(0): for an answer one
// rt_sigaction for SIGPIPE and one write of the whole answer, for silence
// none. Any other call, or a second process, fails.
#include "child_process.h"
#include "documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

namespace az_test {
namespace {

struct SystemCall {
	std::string process;
	std::string name;
	std::string line;
};

// The calls of the program started with the words, which must print the
// output given. Each line of the log is a process id, blanks and the call.
std::vector<SystemCall> trace(const std::string &program, const std::vector<std::string> &words,
			      const std::string &output)
{
	std::string log = temporary_path("az-strace").string();
	Launch launch = emulated() ? Launch{AZ_EMULATOR, {"qemu", "-D", log, "-strace", "-0", "az", program}}
				   : Launch{AZ_STRACE, {"strace", "-f", "-o", log, "-q", "-e", "signal=none", "--", program}};
	launch.argv.insert(launch.argv.end(), words.begin(), words.end());
	EXPECT_TRUE(answered(run(launch), output));

	std::vector<SystemCall> calls;
	std::ifstream file(log);
	for (std::string line; std::getline(file, line);) {
		size_t blank = line.find(' ');
		std::string call = line.substr(line.find_first_not_of(' ', blank));
		calls.push_back({line.substr(0, blank), call.substr(0, call.find('(')), call});
	}
	std::filesystem::remove(log);
	EXPECT_FALSE(calls.empty()) << "the trace of " << program << " is empty";
	for (const SystemCall &call : calls)
		EXPECT_EQ(call.process, calls.front().process) << "a second process: " << call.line;
	return calls;
}

// AZ_LINKING: static or dynamic.
bool dynamically_linked()
{
	return std::string(AZ_LINKING) == "dynamic";
}

// The execve of the program, which strace sees first.
std::regex execve_of(const std::string &program)
{
	static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
	return std::regex("^execve\\(\"" + std::regex_replace(program, special, "\\$&") + "\", .*\\) = 0$");
}

// The exit with status 0, as strace shows it or as the emulator does.
std::vector<std::regex> exit_calls()
{
	if (emulated())
		return {std::regex("^exit_group\\(0\\)$")};
	return {std::regex("^exit_group\\(0\\) += \\?$"), std::regex("^\\+\\+\\+ exited with 0 \\+\\+\\+$")};
}

// A call as two runs of one start-up make it alike: without its addresses,
// which the kernel chooses at random, the process id, and the blanks that
// align the result in a column after both.
std::string comparable(const SystemCall &call)
{
	static const std::regex address("0x[0-9a-f]+");
	static const std::regex blanks(" +");
	std::string line = std::regex_replace(call.line, address, "0x...");
	line = std::regex_replace(line, std::regex("\\b" + call.process + "\\b"), "PID");
	return std::regex_replace(line, blanks, " ");
}

// The calls of a dynamically linked az before main are the dynamic
// loader's and the C library's start-up, which change with their versions:
// they are measured, as the calls that a program of the same build whose
// main returns at once (AZ_START_UP_PROGRAM, linked as az is) makes between
// its execve and its exit, traced as az is.
const std::vector<std::string> &dynamic_start_up()
{
	static const std::vector<std::string> start_up = [] {
		std::vector<SystemCall> calls = trace(AZ_START_UP_PROGRAM, {}, "");
		std::vector<std::regex> exit = exit_calls();
		std::vector<std::string> lines;
		if (calls.size() <= exit.size() || !std::regex_match(calls[0].line, execve_of(AZ_START_UP_PROGRAM))) {
			ADD_FAILURE() << "the trace of " << AZ_START_UP_PROGRAM << " does not start with its execve";
			return lines;
		}
		size_t end = calls.size() - exit.size();
		for (size_t i = 0; i < exit.size(); i++)
			EXPECT_TRUE(std::regex_match(calls[end + i].line, exit[i]))
			    << AZ_START_UP_PROGRAM << " does not end in its exit: " << calls[end + i].line;
		for (size_t i = 1; i < end; i++)
			lines.push_back(comparable(calls[i]));
		return lines;
	}();
	return start_up;
}

// The names of a comma-separated list of calls.
std::vector<std::string> call_names(const std::string &list)
{
	std::vector<std::string> names;
	for (size_t start = 0; start < list.size();) {
		size_t comma = std::min(list.find(',', start), list.size());
		names.push_back(list.substr(start, comma - start));
		start = comma + 1;
	}
	return names;
}

// The calls of a static musl az before main: strace sees the execve of az
// itself (the emulator does not); musl then sets the thread pointer (a
// system call on x86-64, i386 and 32-bit Arm, a register elsewhere) and its
// thread id address: AZ_START_UP_CALLS, from the table of targets. qemu
// handles 32-bit Arm's own call, set_tls, without tracing it.
std::vector<std::regex> static_start_up()
{
	std::vector<std::regex> calls;
	if (!emulated())
		calls.push_back(execve_of(az_path()));
	for (const std::string &name : call_names(AZ_START_UP_CALLS)) {
		if (name == "arch_prctl")
			calls.emplace_back("^arch_prctl\\(ARCH_SET_FS, 0x[0-9a-f]+\\) += 0$");
		else if (!(emulated() && name == "set_tls"))
			calls.emplace_back("^" + name + "\\([^)]*\\) += [0-9]+$");
	}
	return calls;
}

// az's own calls after its start-up, for an answer of the given size (0 for
// silence), as strace shows them or as the emulator does: the calls that the
// table of allowed calls gives (AZ_ANSWER_CALLS, AZ_SILENCE_CALLS), each
// with the arguments that it must have here, and then the exit.
std::vector<std::regex> own_calls(size_t size)
{
	std::string n = std::to_string(size);
	const std::map<std::string, std::string> arguments = {
	    {"rt_sigaction", emulated() ? "^rt_sigaction\\(SIGPIPE,0x[0-9a-f]+,0x[0-9a-f]+\\) = 0$"
					: "^rt_sigaction\\(SIGPIPE, \\{sa_handler=SIG_IGN, .*\\) = 0$"},
	    {"write", emulated() ? "^write\\(1,0x[0-9a-f]+," + n + "\\) = " + n + "$"
				 : "^write\\(1, \"\\{\\\\n.*, " + n + "\\) = " + n + "$"},
	};
	std::vector<std::regex> calls;
	for (const std::string &name : call_names(size > 0 ? AZ_ANSWER_CALLS : AZ_SILENCE_CALLS)) {
		auto found = arguments.find(name);
		if (found == arguments.end()) {
			ADD_FAILURE() << "the table of allowed calls names " << name << ", whose arguments this test does not know";
			continue;
		}
		calls.emplace_back(found->second);
	}
	for (const std::regex &exit : exit_calls())
		calls.push_back(exit);
	return calls;
}

// Fails unless the trace is exactly the build's start-up followed by the calls given.
void makes_exactly(const std::vector<SystemCall> &calls, const std::vector<std::regex> &own)
{
	ASSERT_GE(calls.size(), own.size()) << "the trace of az is shorter than its own calls";
	size_t start_up = calls.size() - own.size();
	if (dynamically_linked()) {
		ASSERT_TRUE(std::regex_match(calls[0].line, execve_of(az_path()))) << calls[0].line;
		const std::vector<std::string> &loader = dynamic_start_up();
		for (size_t i = 1; i < start_up; i++)
			EXPECT_TRUE(i <= loader.size() && comparable(calls[i]) == loader[i - 1])
			    << "not the dynamic loader's: " << calls[i].line << "\n  where the program that does nothing makes "
			    << (i <= loader.size() ? loader[i - 1] : "no more calls");
		EXPECT_EQ(start_up - 1, loader.size()) << "the calls before az's own, against the program that does nothing";
	} else {
		std::vector<std::regex> expected = static_start_up();
		ASSERT_EQ(start_up, expected.size()) << "the start-up makes other calls than musl's: " << calls[0].line;
		for (size_t i = 0; i < start_up; i++)
			EXPECT_TRUE(std::regex_match(calls[i].line, expected[i])) << "not musl's start-up: " << calls[i].line;
	}
	for (size_t i = 0; i < own.size(); i++)
		EXPECT_TRUE(std::regex_match(calls[start_up + i].line, own[i]))
		    << "call " << i + 1 << " of az's own " << own.size() << ": " << calls[start_up + i].line;
}

class SystemCalls : public testing::Test {
protected:
	void SetUp() override
	{
#ifdef AZ_SANITIZED
		GTEST_SKIP() << "a sanitized build loads and reads its runtime";
#endif
	}
};

TEST_F(SystemCalls, RecognisedQueryIsItsStartUpOneWriteOfTheWholeAnswerAndExit)
{
	for (const Query &query : queries) {
		std::vector<std::string> words = query.words;
		words.push_back("--output");
		words.push_back("json");
		SCOPED_TRACE(query.name);
		makes_exactly(trace(az_path(), words, expected_output(words)), own_calls(query.output.size()));
	}
}

TEST_F(SystemCalls, SilentInputIsItsStartUpAndExit)
{
	for (const std::vector<std::string> &words :
	     std::vector<std::vector<std::string>>{{}, {"Version"}, {"account"}, {"account", "list"}}) {
		SCOPED_TRACE(testing::PrintToString(words));
		makes_exactly(trace(az_path(), words, expected_output(words)), own_calls(0));
	}
}

} // namespace
} // namespace az_test
