// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <climits>
#include <stdexcept>

extern char **environ;

namespace az_test {
namespace {

void check(int result, const char *what)
{
	if (result != 0)
		throw std::runtime_error(what);
}

std::vector<char *> c_strings(const std::vector<std::string> &strings)
{
	std::vector<char *> pointers;
	for (const std::string &s : strings)
		pointers.push_back(const_cast<char *>(s.c_str()));
	pointers.push_back(nullptr);
	return pointers;
}

// Reads both pipes to their end at once, so that neither can fill up and stall the child.
void drain(int out_fd, std::string &out, int err_fd, std::string &err)
{
	pollfd fds[] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
	std::string *sinks[] = {&out, &err};
	int open_count = (out_fd >= 0) + (err_fd >= 0);
	char buffer[65536];
	while (open_count > 0) {
		if (poll(fds, 2, -1) < 0)
			continue;
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
			ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
			if (n > 0) {
				sinks[i]->append(buffer, static_cast<size_t>(n));
			} else {
				close(fds[i].fd);
				fds[i].fd = -1;
				open_count--;
			}
		}
	}
}

} // namespace

Outcome run(const Launch &launch)
{
	int out_pipe[2], err_pipe[2];
	check(pipe2(out_pipe, O_CLOEXEC), "pipe2");
	check(pipe2(err_pipe, O_CLOEXEC), "pipe2");

	std::string output_file = temporary_path("az-output").string();
	posix_spawn_file_actions_t actions;
	check(posix_spawn_file_actions_init(&actions), "file actions");
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	switch (launch.output) {
	case Output::closed_pipe:
		close(out_pipe[0]);
		out_pipe[0] = -1;
		[[fallthrough]];
	case Output::pipe:
		posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
		break;
	case Output::closed:
		posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
		break;
	case Output::detached:
		throw std::invalid_argument("detached processes are a Windows notion");
	case Output::file:
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(),
						 O_WRONLY | O_CREAT | O_TRUNC, 0600);
		break;
	case Output::full_device:
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
		break;
	case Output::read_only:
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_RDONLY, 0);
		break;
	}
	posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
	if (!launch.directory.empty())
		posix_spawn_file_actions_addchdir_np(&actions, launch.directory.c_str());

	// Callers start the program with SIGPIPE at its default, whatever this process does with it.
	posix_spawnattr_t attributes;
	check(posix_spawnattr_init(&attributes), "spawn attributes");
	sigset_t default_signals, no_signals;
	sigemptyset(&default_signals);
	sigaddset(&default_signals, SIGPIPE);
	sigemptyset(&no_signals);
	posix_spawnattr_setsigdefault(&attributes, &default_signals);
	posix_spawnattr_setsigmask(&attributes, &no_signals);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

	std::string program = launch.program;
	std::vector<std::string> words = launch.argv;
	if (emulated() && program == az_path()) {
		// The emulator's -0 gives az the word 0 of the launch, not its own.
		if (words.empty())
			throw std::invalid_argument("the emulator cannot start a program with no word 0");
		words.insert(words.begin(), {AZ_EMULATOR, "-0"});
		words.insert(words.begin() + 3, program);
		program = AZ_EMULATOR;
	}
	std::vector<char *> argv = c_strings(words);
	std::vector<char *> envp;
	if (launch.environment)
		envp = c_strings(*launch.environment);
	pid_t pid;
	int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
				  launch.environment ? envp.data() : environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	close(out_pipe[1]);
	close(err_pipe[1]);

	Outcome outcome;
	drain(out_pipe[0], outcome.out, err_pipe[0], outcome.err);
	check(spawned, "posix_spawn");
	int status;
	while (waitpid(pid, &status, 0) < 0)
		if (errno != EINTR)
			throw std::runtime_error("waitpid");
	if (launch.output == Output::file) {
		std::ifstream file(output_file, std::ios::binary);
		outcome.out.assign(std::istreambuf_iterator<char>(file), {});
		std::filesystem::remove(output_file);
	}
	if (WIFEXITED(status))
		outcome.exit_code = WEXITSTATUS(status);
	if (WIFSIGNALED(status))
		outcome.signal = WTERMSIG(status);
	return outcome;
}

std::filesystem::path temporary_path(const std::string &name)
{
	return std::filesystem::temp_directory_path() / (name + " " + std::to_string(getpid()));
}

#ifdef AZ_SETTINGS_FROM_ENVIRONMENT
const char *setting(const char *name)
{
	const char *value = getenv(name);
	if (value == nullptr)
		throw std::runtime_error(std::string(name) + " is not set: CTest sets it for each test");
	return value;
}
#endif

const std::string &az_path()
{
#ifdef AZ_SETTINGS_FROM_ENVIRONMENT
	static const std::string path = setting("AZ_PROGRAM");
#else
	static const std::string path = [] {
		char self[PATH_MAX];
		ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
		if (n < 0)
			throw std::runtime_error("readlink /proc/self/exe");
		std::string dir(self, static_cast<size_t>(n));
		return dir.substr(0, dir.rfind('/') + 1) + AZ_FILE_NAME;
	}();
#endif
	return path;
}

} // namespace az_test
