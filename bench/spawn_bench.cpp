// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Start-up benchmark. Starts each contender as a child process with
// posix_spawn, many times, interleaving the contenders run by run so that
// machine noise falls on all alike, and prints the median and spread of
// spawn-to-exit time, the ratio to the floor, the user-space instructions of
// one run (counted by valgrind's callgrind) and the size of each binary.
// A contender started with 10,000 words is set against the floor started
// with the same words, so that its ratio shows what the program costs and
// not what the kernel's copy of the words costs. Each LABEL=PATH after them
// is one more az version, started as PATH: az as a channel installs it (a
// virtual environment's bin/az, node_modules/.bin/az).
//
// Usage: spawn_bench RUNS AZ_LABEL AZ AZ_GLIBC FLOOR STATIC_C SHELL_SCRIPT [LABEL=PATH...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Contender {
	std::string name;
	std::string path;
	std::vector<std::string> argv;
	size_t partner; // the floor that its ratio is taken against
	std::vector<double> microseconds;
};

std::vector<char *> c_strings(const std::vector<std::string> &strings)
{
	std::vector<char *> pointers;
	for (const std::string &s : strings)
		pointers.push_back(const_cast<char *>(s.c_str()));
	pointers.push_back(nullptr);
	return pointers;
}

// Starts argv[0]'s program (found on PATH if it has no slash) with standard
// output on /dev/null and standard error on err_fd, and returns its pid.
pid_t start(const std::string &path, const std::vector<std::string> &argv, int null_fd, int err_fd)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, null_fd, STDOUT_FILENO);
	posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
	std::vector<char *> args = c_strings(argv);
	pid_t pid;
	int failed = posix_spawnp(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (failed) {
		std::fprintf(stderr, "spawn_bench: cannot start %s\n", path.c_str());
		std::exit(1);
	}
	return pid;
}

int wait_for(pid_t pid)
{
	int status;
	while (waitpid(pid, &status, 0) < 0)
		if (errno != EINTR) {
			std::perror("spawn_bench: waitpid");
			std::exit(1);
		}
	return status;
}

double run_once(const Contender &contender, int null_fd)
{
	timespec before, after;
	clock_gettime(CLOCK_MONOTONIC, &before);
	int status = wait_for(start(contender.path, contender.argv, null_fd, null_fd));
	clock_gettime(CLOCK_MONOTONIC, &after);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		std::fprintf(stderr, "spawn_bench: %s failed\n", contender.name.c_str());
		std::exit(1);
	}
	return static_cast<double>(after.tv_sec - before.tv_sec) * 1e6 +
	       static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e3;
}

// User-space instructions of one run, from callgrind's "Collected : N" line; -1 without valgrind.
long long instructions(const Contender &contender, int null_fd)
{
	std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
					 contender.path};
	argv.insert(argv.end(), contender.argv.begin() + 1, contender.argv.end());
	int pipe_fds[2];
	if (pipe(pipe_fds) != 0)
		return -1;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, null_fd, STDOUT_FILENO);
	posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
	posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
	std::vector<char *> args = c_strings(argv);
	pid_t pid;
	int failed = posix_spawnp(&pid, "valgrind", &actions, nullptr, args.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipe_fds[1]);
	std::string report;
	char buffer[4096];
	for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
		report.append(buffer, static_cast<size_t>(n));
	close(pipe_fds[0]);
	if (failed)
		return -1;
	wait_for(pid);
	size_t at = report.find("Collected : ");
	return at == std::string::npos ? -1 : std::atoll(report.c_str() + at + 12);
}

double percentile(std::vector<double> values, double fraction)
{
	std::sort(values.begin(), values.end());
	return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

long long file_size(const std::string &path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 8) {
		std::fprintf(stderr, "usage: spawn_bench RUNS AZ_LABEL AZ AZ_GLIBC FLOOR STATIC_C SHELL_SCRIPT [LABEL=PATH...]\n");
		return 2;
	}
	int runs = std::atoi(argv[1]);
	std::string az_label = argv[2];
	std::vector<std::string> words;
	for (int i = 0; i < 10000; i++)
		words.push_back("--word" + std::to_string(i));
	auto with_words = [&](std::vector<std::string> argv_start) {
		argv_start.insert(argv_start.end(), words.begin(), words.end());
		return argv_start;
	};

	std::vector<Contender> contenders = {
	    {"floor: one write, no libc", argv[5], {"floor"}, 0, {}},
	    {"static C program (glibc)", argv[6], {"static_write"}, 0, {}},
	    {az_label, argv[3], {"az", "version"}, 0, {}},
	    {"az version (static glibc)", argv[4], {"az", "version"}, 0, {}},
	    {"/bin/sh script", argv[7], {"version.sh"}, 0, {}},
	    {"floor + 10,000 words", argv[5], with_words({"floor"}), 5, {}},
	    {az_label + " + 10,000 words", argv[3], with_words({"az", "version"}), 5, {}},
	};
	for (int i = 8; i < argc; i++) {
		std::string channel = argv[i];
		size_t equals = channel.find('=');
		contenders.push_back({"az version " + channel.substr(0, equals), channel.substr(equals + 1), {"az", "version"}, 0, {}});
	}
	int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);

	for (Contender &contender : contenders)
		for (int i = 0; i < 20; i++)
			run_once(contender, null_fd);
	for (int run = 0; run < runs; run++)
		for (size_t i = 0; i < contenders.size(); i++) {
			Contender &contender = contenders[(i + static_cast<size_t>(run)) % contenders.size()];
			contender.microseconds.push_back(run_once(contender, null_fd));
		}

	std::printf("%d runs of each contender, interleaved; spawn-to-exit time in microseconds\n\n", runs);
	std::printf("| contender | median µs | p10–p90 µs | × its floor | instructions | bytes |\n");
	std::printf("|---|---:|---:|---:|---:|---:|\n");
	for (const Contender &contender : contenders) {
		double median = percentile(contender.microseconds, 0.5);
		long long counted = instructions(contender, null_fd);
		std::printf("| %s | %.0f | %.0f–%.0f | %.2f | %s | %lld |\n", contender.name.c_str(), median,
			    percentile(contender.microseconds, 0.1), percentile(contender.microseconds, 0.9),
			    median / percentile(contenders[contender.partner].microseconds, 0.5), counted < 0 ? "n/a" : std::to_string(counted).c_str(),
			    file_size(contender.path));
	}
	return 0;
}
