// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Runs a program of another system through a loader that emulates its CPU
// (AZ_LOADER: a command that serves requests on its standard input, a Unix
// socket), with the same standard output and error that a child process
// would get: the descriptors themselves travel with each request, and the
// loader writes to them. One loader serves the whole test process. A fault
// that the loader finds in a run (a call that the program may not make, an
// instruction it cannot run) comes back on standard error, which every
// test of the suite expects empty.
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char **environ;

namespace az_test {
namespace {

std::string hex(const std::string &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string text;
	for (char c : bytes) {
		unsigned byte = static_cast<unsigned char>(c);
		text += digits[byte >> 4];
		text += digits[byte & 15];
	}
	return text;
}

std::string read_all(int fd)
{
	std::string text;
	char buffer[65536];
	ssize_t n;
	while ((n = read(fd, buffer, sizeof buffer)) > 0)
		text.append(buffer, static_cast<size_t>(n));
	close(fd);
	return text;
}

class Loader {
public:
	Loader()
	{
		int sockets[2];
		if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
			throw std::runtime_error("socketpair");
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
		// Word 0 is the interpreter's path: Python finds its own library from it.
		const std::vector<std::string> words = {AZ_LOADER_PYTHON, AZ_LOADER_SCRIPT, "--serve"};
		std::vector<char *> argv;
		for (const std::string &word : words)
			argv.push_back(const_cast<char *>(word.c_str()));
		argv.push_back(nullptr);
		pid_t pid;
		int spawned = posix_spawn(&pid, AZ_LOADER_PYTHON, &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		close(sockets[1]);
		if (spawned != 0)
			throw std::runtime_error("the loader " AZ_LOADER_PYTHON " " AZ_LOADER_SCRIPT " did not start");
		socket_ = sockets[0];
		signal(SIGPIPE, SIG_IGN);
	}

	nlohmann::json run(const nlohmann::json &request, const std::vector<int> &descriptors)
	{
		std::string line = request.dump() + "\n";
		std::vector<char> control(CMSG_SPACE(sizeof(int) * descriptors.size()));
		iovec part{line.data(), line.size()};
		msghdr message{};
		message.msg_iov = &part;
		message.msg_iovlen = 1;
		message.msg_control = control.data();
		message.msg_controllen = control.size();
		cmsghdr *header = CMSG_FIRSTHDR(&message);
		header->cmsg_level = SOL_SOCKET;
		header->cmsg_type = SCM_RIGHTS;
		header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
		std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
		ssize_t sent = sendmsg(socket_, &message, 0);
		if (sent <= 0)
			throw std::runtime_error("the loader takes no more requests");
		for (size_t done = static_cast<size_t>(sent); done < line.size(); done += static_cast<size_t>(sent))
			if ((sent = send(socket_, line.data() + done, line.size() - done, 0)) <= 0)
				throw std::runtime_error("the loader takes no more requests");
		std::string answer;
		char c;
		while (recv(socket_, &c, 1, 0) == 1 && c != '\n')
			answer += c;
		if (c != '\n')
			throw std::runtime_error("the loader ended without an answer");
		return nlohmann::json::parse(answer);
	}

private:
	int socket_ = -1;
};

// The descriptor that the program gets as its standard output, or -1 for none.
int standard_output(Output output, int pipe_end, const std::string &output_file)
{
	switch (output) {
	case Output::pipe:
	case Output::closed_pipe:
		return dup(pipe_end);
	case Output::closed:
		return -1;
	case Output::file:
		return open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	case Output::full_device:
		return open("/dev/full", O_WRONLY | O_CLOEXEC);
	case Output::read_only:
		return open("/dev/null", O_RDONLY | O_CLOEXEC);
	case Output::detached:
		break;
	}
	throw std::invalid_argument("detached processes are a Windows notion");
}

} // namespace

Outcome run(const Launch &launch)
{
	static Loader loader;
	int out_pipe[2], err_pipe[2];
	if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe2");
	if (launch.output == Output::closed_pipe) {
		close(out_pipe[0]);
		out_pipe[0] = -1;
	}
	std::string output_file = temporary_path("az-output").string();
	int out = standard_output(launch.output, out_pipe[1], output_file);
	close(out_pipe[1]);
	std::vector<int> descriptors;
	if (out >= 0)
		descriptors.push_back(out);
	descriptors.push_back(err_pipe[1]);

	nlohmann::json request;
	request["program"] = launch.program;
	request["stdout"] = out >= 0;
	request["argv"] = nlohmann::json::array();
	for (const std::string &word : launch.argv)
		request["argv"].push_back(hex(word));
	request["environment"] = nlohmann::json::array();
	if (launch.environment) {
		for (const std::string &entry : *launch.environment)
			request["environment"].push_back(hex(entry));
	} else {
		for (char **entry = environ; *entry != nullptr; entry++)
			request["environment"].push_back(hex(*entry));
	}
	nlohmann::json answer = loader.run(request, descriptors);
	for (int fd : descriptors)
		close(fd);

	Outcome outcome;
	if (out_pipe[0] >= 0)
		outcome.out = read_all(out_pipe[0]);
	outcome.err = read_all(err_pipe[0]);
	for (const auto &fault : answer["faults"])
		outcome.err += "loader: " + fault.get<std::string>() + "\n";
	if (!answer["exit_code"].is_null())
		outcome.exit_code = answer["exit_code"].get<int>();
	outcome.signal = answer["signal"].get<int>();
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

const std::string &az_path()
{
	static const std::string path = AZ_PROGRAM;
	return path;
}

} // namespace az_test
