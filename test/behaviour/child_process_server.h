// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// A helper process that starts programs for the test process, one request
// after another: the macOS loader, and the launcher that starts a Linux az
// of another CPU inside one emulator. Its standard input is a Unix stream
// socket; each request carries the descriptors of the program's standard
// streams, and the helper answers each with one line.
#pragma once

#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace az_test {

// The descriptor that the program gets as its standard output, or -1 for none.
inline int standard_output(Output output, int pipe_end, const std::string &output_file)
{
	switch (output) {
	case Output::pipe:
	case Output::closed_pipe:
		return fcntl(pipe_end, F_DUPFD_CLOEXEC, 0);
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

class RequestServer {
public:
	// Starts the helper, word 0 its path, with the spawn attributes given (or none).
	RequestServer(const std::vector<std::string> &words, const posix_spawnattr_t *attributes = nullptr)
	{
		int sockets[2];
		if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
			throw std::runtime_error("socketpair");
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
		std::vector<char *> argv;
		for (const std::string &word : words)
			argv.push_back(const_cast<char *>(word.c_str()));
		argv.push_back(nullptr);
		pid_t pid;
		int spawned = posix_spawn(&pid, argv[0], &actions, attributes, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		close(sockets[1]);
		if (spawned != 0)
			throw std::runtime_error("the helper " + words[0] + " did not start");
		socket_ = sockets[0];
		pid_ = pid;
	}

	// The end of the socket's stream ends the helper, which is waited for,
	// so that its time counts in this process's children's.
	~RequestServer()
	{
		close(socket_);
		while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR)
			;
	}

	RequestServer(const RequestServer &) = delete;
	RequestServer &operator=(const RequestServer &) = delete;

	// Sends the bytes, the descriptors with the first of them.
	void send(const std::string &bytes, const std::vector<int> &descriptors)
	{
		std::vector<char> control(CMSG_SPACE(sizeof(int) * descriptors.size()));
		iovec part{const_cast<char *>(bytes.data()), bytes.size()};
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
		ssize_t sent = sendmsg(socket_, &message, MSG_NOSIGNAL);
		if (sent <= 0)
			throw std::runtime_error("the helper takes no more requests");
		for (size_t done = static_cast<size_t>(sent); done < bytes.size(); done += static_cast<size_t>(sent))
			if ((sent = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)) <= 0)
				throw std::runtime_error("the helper takes no more requests");
	}

	// The next line of the answers, without its line feed.
	std::string answer()
	{
		std::string line;
		char c = 0;
		while (recv(socket_, &c, 1, 0) == 1 && c != '\n')
			line += c;
		if (c != '\n')
			throw std::runtime_error("the helper ended without an answer");
		return line;
	}

private:
	int socket_ = -1;
	pid_t pid_ = -1;
};

} // namespace az_test
