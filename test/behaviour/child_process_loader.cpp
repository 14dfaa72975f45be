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
#include "child_process_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>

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

// One loader serves the whole test process.
nlohmann::json load(const nlohmann::json &request, const std::vector<int> &descriptors)
{
	// Word 0 is the interpreter's path: Python finds its own library from it.
	static RequestServer loader({AZ_LOADER_PYTHON, AZ_LOADER_SCRIPT, "--serve"});
	loader.send(request.dump() + "\n", descriptors);
	return nlohmann::json::parse(loader.answer());
}

} // namespace

Outcome run(const Launch &launch)
{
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
	nlohmann::json answer = load(request, descriptors);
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
