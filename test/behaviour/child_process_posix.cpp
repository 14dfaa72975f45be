// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
#include "child_process_server.h"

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
#include <cstdio>
#include <stdexcept>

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

// Callers start the program with SIGPIPE at its default and no signal
// blocked, whatever this process does with them.
const posix_spawnattr_t *callers_signals()
{
	static const posix_spawnattr_t attributes = [] {
		posix_spawnattr_t made;
		check(posix_spawnattr_init(&made), "spawn attributes");
		sigset_t default_signals, no_signals;
		sigemptyset(&default_signals);
		sigaddset(&default_signals, SIGPIPE);
		sigemptyset(&no_signals);
		posix_spawnattr_setsigdefault(&made, &default_signals);
		posix_spawnattr_setsigmask(&made, &no_signals);
		posix_spawnattr_setflags(&made, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
		return made;
	}();
	return &attributes;
}

// The standard streams of a child, opened by this process (out -1: none),
// and the reading ends of its output and error (out -1: none).
struct Streams {
	int in, out, err;
	int out_reader, err_reader;
};

// Closes this process's copies of the child's streams, once it holds its
// own, and reads its output and error to their end.
void hand_over(const Streams &streams, Outcome &outcome)
{
	for (int fd : {streams.in, streams.out, streams.err})
		if (fd >= 0)
			close(fd);
	drain(streams.out_reader, outcome.out, streams.err_reader, outcome.err);
}

// Starts the program as a child with the streams and waits for it to end.
void spawned(const Launch &launch, const Streams &streams, Outcome &outcome)
{
	posix_spawn_file_actions_t actions;
	check(posix_spawn_file_actions_init(&actions), "file actions");
	posix_spawn_file_actions_adddup2(&actions, streams.in, STDIN_FILENO);
	if (streams.out < 0)
		posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
	else
		posix_spawn_file_actions_adddup2(&actions, streams.out, STDOUT_FILENO);
	posix_spawn_file_actions_adddup2(&actions, streams.err, STDERR_FILENO);
	if (!launch.directory.empty())
		posix_spawn_file_actions_addchdir_np(&actions, launch.directory.c_str());
	std::vector<char *> argv = c_strings(launch.argv);
	std::vector<char *> envp;
	if (launch.environment)
		envp = c_strings(*launch.environment);
	pid_t pid;
	int result = posix_spawn(&pid, launch.program.c_str(), &actions, callers_signals(), argv.data(),
				 launch.environment ? envp.data() : environ);
	posix_spawn_file_actions_destroy(&actions);
	hand_over(streams, outcome);
	check(result, "posix_spawn");
	int status;
	while (waitpid(pid, &status, 0) < 0)
		if (errno != EINTR)
			throw std::runtime_error("waitpid");
	if (WIFEXITED(status))
		outcome.exit_code = WEXITSTATUS(status);
	if (WIFSIGNALED(status))
		outcome.signal = WTERMSIG(status);
}

#ifdef AZ_SETTINGS_FROM_ENVIRONMENT
// An az of another CPU starts inside one emulator process that serves the
// whole test process: the launcher (test/emulated/launcher.c, AZ_LAUNCHER),
// built for az's CPU, forks the running emulator for each launch and starts
// az's own code in the child with the launch's words, environment,
// directory and standard streams; the emulator's own start costs more than
// the rest of a case. It answers with how the child ended.
void launched(const Launch &launch, const Streams &streams, Outcome &outcome)
{
	static RequestServer launcher({AZ_EMULATOR, setting("AZ_LAUNCHER"), az_path()}, callers_signals());
	std::string body;
	for (const std::string &string : {std::string(streams.out >= 0 ? "1" : "0"), launch.directory, std::to_string(launch.argv.size())})
		body += string + '\0';
	for (const std::string &word : launch.argv)
		body += word + '\0';
	if (launch.environment) {
		for (const std::string &entry : *launch.environment)
			body += entry + '\0';
	} else {
		for (char **entry = environ; *entry != nullptr; entry++)
			body += std::string(*entry) + '\0';
	}
	char header[17];
	std::snprintf(header, sizeof header, "%015zu\n", body.size());
	std::vector<int> descriptors = {streams.in, streams.err};
	if (streams.out >= 0)
		descriptors.insert(descriptors.begin() + 1, streams.out);
	launcher.send(header + body, descriptors);
	hand_over(streams, outcome);
	std::string answer = launcher.answer();
	if (std::sscanf(answer.c_str(), "exit %d", &outcome.exit_code) != 1 &&
	    std::sscanf(answer.c_str(), "signal %d", &outcome.signal) != 1)
		throw std::runtime_error("the launcher answered " + answer);
}
#endif

} // namespace

Outcome run(const Launch &launch)
{
	int out_pipe[2], err_pipe[2];
	check(pipe2(out_pipe, O_CLOEXEC), "pipe2");
	check(pipe2(err_pipe, O_CLOEXEC), "pipe2");
	if (launch.output == Output::closed_pipe) {
		close(out_pipe[0]);
		out_pipe[0] = -1;
	}
	// The child's standard streams, opened here; its standard input reads nothing.
	std::string output_file = temporary_path("az-output").string();
	int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
	int out = standard_output(launch.output, out_pipe[1], output_file);
	close(out_pipe[1]);
	if (in < 0 || (out < 0 && launch.output != Output::closed))
		throw std::runtime_error("the child's standard streams cannot be opened");

	Streams streams{in, out, err_pipe[1], out_pipe[0], err_pipe[0]};
	Outcome outcome;
#ifdef AZ_SETTINGS_FROM_ENVIRONMENT
	if (emulated() && launch.program == az_path())
		launched(launch, streams, outcome);
	else
#endif
		spawned(launch, streams, outcome);
	if (launch.output == Output::file) {
		std::ifstream file(output_file, std::ios::binary);
		outcome.out.assign(std::istreambuf_iterator<char>(file), {});
		std::filesystem::remove(output_file);
	}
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
