// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Starts a program as a child process with a given argument vector and
// returns the exact bytes it wrote to standard output and standard error and
// how it ended. POSIX uses posix_spawn, and a Linux az of another CPU starts
// in the emulator's launcher (child_process_posix.cpp); Windows uses
// CreateProcessW with a command line quoted by the usual rules.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace az_test {

// What the child gets as its standard output.
enum class Output {
	pipe,        // a pipe that the helper reads to the end
	file,        // a new file in the temporary folder, read once the child has ended
	closed_pipe, // a pipe whose reading end is already closed
	closed,      // no standard output at all
	full_device, // a device on which every write fails for lack of space (POSIX)
	read_only,   // a handle open for reading only
	detached,    // a process with no console and no standard handles (Windows)
};

struct Launch {
	Launch(std::string program_path, std::vector<std::string> arguments)
	    : program(std::move(program_path)), argv(std::move(arguments))
	{
	}

	std::string program;                               // path of the program
	std::vector<std::string> argv;                     // whole argument vector, UTF-8
	std::optional<std::string> command_line;           // Windows: used as is instead of quoting argv
	std::optional<std::vector<std::string>> environment; // NAME=value entries; inherited if unset
	std::string directory;                             // working directory; inherited if empty
	Output output = Output::pipe;
};

struct Outcome {
	std::string out;
	std::string err;
	int exit_code = -1; // -1 unless the process ended by returning or exiting
	int signal = 0;     // the signal that ended it, on POSIX
};

Outcome run(const Launch &launch);

// The built az, which stands beside the test program.
const std::string &az_path();

#ifdef AZ_SETTINGS_FROM_ENVIRONMENT
// The one test program that drives every Linux az, native or of another
// CPU, reads which az it starts, and how, from its environment, which CTest
// sets for each test: AZ_PROGRAM, AZ_EMULATOR (empty where az runs here),
// AZ_STRACE, AZ_START_UP_CALLS, AZ_LINKING (static or dynamic) and
// AZ_START_UP_PROGRAM (a dynamic build's program that does nothing). A
// setting missing fails the test.
const char *setting(const char *name);
#define AZ_EMULATOR (setting("AZ_EMULATOR"))
#define AZ_STRACE (setting("AZ_STRACE"))
#define AZ_START_UP_CALLS (setting("AZ_START_UP_CALLS"))
#define AZ_LINKING (setting("AZ_LINKING"))
#define AZ_START_UP_PROGRAM (setting("AZ_START_UP_PROGRAM"))
#endif

// Whether az is built for another CPU and started through the user-mode
// emulator AZ_EMULATOR, which run() puts in front of it.
inline bool emulated()
{
	return AZ_EMULATOR[0] != '\0';
}

// A path in the temporary folder that no other test process uses at the same
// time: the UTF-8 name followed by this process's id.
std::filesystem::path temporary_path(const std::string &name);

// az named "az" and followed by the words.
inline Launch az_launch(const std::vector<std::string> &words, Output output = Output::pipe)
{
	Launch launch(az_path(), {"az"});
	launch.output = output;
	launch.argv.insert(launch.argv.end(), words.begin(), words.end());
	return launch;
}

inline Outcome run_az(const std::vector<std::string> &words, Output output = Output::pipe)
{
	return run(az_launch(words, output));
}

} // namespace az_test
