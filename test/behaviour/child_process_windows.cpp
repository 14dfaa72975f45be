// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace az_test {
namespace {

std::wstring widen(const std::string &text)
{
	if (text.empty())
		return {};
	// Both conversions ask for the size first and then fill a string of that size; empty input
	// returns early because a length of 0 is rejected by the conversion call.
	int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
	std::wstring wide(static_cast<size_t>(size), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
	return wide;
}

std::string narrow(const std::wstring &wide)
{
	if (wide.empty())
		return {};
	int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
	std::string text(static_cast<size_t>(size), '\0');
	WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
	return text;
}

// Quotes one word so that the C runtime's splitting gives it back unchanged:
// backslashes count only before a quotation mark, where they are doubled.
void append_quoted(std::wstring &line, const std::wstring &word)
{
	// A word with no blank, tab, line feed, vertical tab or quotation mark goes in bare; an empty
	// word is always quoted, so it reaches the child as "" rather than vanishing.
	if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
		line += word;
		return;
	}
	line += L'"';
	size_t backslashes = 0;
	for (wchar_t c : word) {
		if (c == L'\\') {
			backslashes++;
			continue;
		}
		// Backslashes before a quotation mark are doubled and one more escapes the mark: a\"b
		// becomes "a\\\"b". Before any other character they are copied as they are.
		line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
		backslashes = 0;
		line += c;
	}
	line.append(2 * backslashes, L'\\');
	line += L'"';
}

std::wstring command_line(const Launch &launch)
{
	// A raw command line is passed through as it is, without quoting.
	if (launch.command_line)
		return widen(*launch.command_line);
	std::wstring line;
	for (const std::string &word : launch.argv) {
		// Compared by address, so a word repeated in argv still gets its separating space.
		if (&word != &launch.argv.front())
			line += L' ';
		append_quoted(line, widen(word));
	}
	return line;
}

// Each entry ends in a NUL and the block ends with one more: {"A=1"} gives A=1\0\0; with no
// entries the block is \0\0.
std::wstring environment_block(const std::vector<std::string> &entries)
{
	std::wstring block;
	for (const std::string &entry : entries)
		block += widen(entry) + L'\0';
	block += L'\0';
	if (entries.empty())
		block += L'\0';
	return block;
}

std::string read_all(HANDLE pipe)
{
	std::string bytes;
	char buffer[65536];
	DWORD n;
	// ReadFile fails once every write end is closed, which ends the loop as a zero-byte read does.
	while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
		bytes.append(buffer, n);
	// The pipe's read end is owned here and closed after reading.
	CloseHandle(pipe);
	return bytes;
}

HANDLE open_null(DWORD access, SECURITY_ATTRIBUTES &inherit)
{
	return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
}

} // namespace

Outcome run(const Launch &launch)
{
	SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
	HANDLE out_read, out_write, err_read, err_write;
	if (!CreatePipe(&out_read, &out_write, &inherit, 0) || !CreatePipe(&err_read, &err_write, &inherit, 0))
		throw std::runtime_error("CreatePipe");
	// The read ends stay out of the child, so closing the parent's read end in closed_pipe leaves
	// the pipe without a reader.
	SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
	SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

	std::filesystem::path output_file = temporary_path("az-output");
	STARTUPINFOW startup{};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = open_null(GENERIC_READ, inherit);
	startup.hStdError = err_write;
	startup.hStdOutput = out_write;
	DWORD flags = CREATE_UNICODE_ENVIRONMENT;
	switch (launch.output) {
	case Output::pipe:
		break;
	case Output::full_device:
		throw std::invalid_argument("Windows has no device that is always full");
	case Output::file:
		startup.hStdOutput = CreateFileW(output_file.c_str(), GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS,
						 FILE_ATTRIBUTE_TEMPORARY, nullptr);
		break;
	case Output::closed_pipe:
		// With no reader left, the child's writes to standard output fail.
		CloseHandle(out_read);
		out_read = nullptr;
		break;
	case Output::closed:
		startup.hStdOutput = INVALID_HANDLE_VALUE;
		break;
	case Output::read_only:
		startup.hStdOutput = open_null(GENERIC_READ, inherit);
		break;
	case Output::detached:
		// Without STARTF_USESTDHANDLES the child gets none of the handles set above.
		startup.dwFlags = 0;
		flags |= DETACHED_PROCESS;
		break;
	}

	std::wstring line = command_line(launch);
	std::wstring environment = launch.environment ? environment_block(*launch.environment) : L"";
	std::wstring directory = widen(launch.directory);
	PROCESS_INFORMATION process{};
	BOOL started = CreateProcessW(widen(launch.program).c_str(), line.data(), nullptr, nullptr, TRUE, flags,
				      launch.environment ? environment.data() : nullptr,
				      directory.empty() ? nullptr : directory.c_str(), &startup, &process);
	// Read before the CloseHandle calls, which could change the last error.
	DWORD start_error = started ? 0 : GetLastError();
	CloseHandle(startup.hStdInput);
	if (startup.hStdOutput != out_write && startup.hStdOutput != INVALID_HANDLE_VALUE)
		CloseHandle(startup.hStdOutput);
	// The parent's write ends must be closed, or read_all would never see the end of the pipes.
	CloseHandle(out_write);
	CloseHandle(err_write);

	Outcome outcome;
	// Standard error is drained on its own thread, so a child blocked on a full pipe cannot
	// deadlock against the parent reading the other one.
	std::thread err_reader([&] { outcome.err = read_all(err_read); });
	if (out_read)
		outcome.out = read_all(out_read);
	err_reader.join();
	// The throw waits until the reader has joined, since destroying a joinable std::thread calls
	// std::terminate.
	if (!started)
		throw std::runtime_error("CreateProcessW failed for " + launch.program + " with error " +
					 std::to_string(start_error));
	WaitForSingleObject(process.hProcess, INFINITE);
	DWORD code;
	GetExitCodeProcess(process.hProcess, &code);
	outcome.exit_code = static_cast<int>(code);
	// The file is read only after the child has exited, then removed.
	if (launch.output == Output::file) {
		std::ifstream file(output_file, std::ios::binary);
		outcome.out.assign(std::istreambuf_iterator<char>(file), {});
		file.close();
		std::filesystem::remove(output_file);
	}
	CloseHandle(process.hProcess);
	CloseHandle(process.hThread);
	return outcome;
}

std::filesystem::path temporary_path(const std::string &name)
{
	// The process id keeps paths apart between test programs running at once.
	return std::filesystem::temp_directory_path() /
	       std::filesystem::u8path(name + " " + std::to_string(GetCurrentProcessId()));
}

const std::string &az_path()
{
	static const std::string path = [] {
		wchar_t self[MAX_PATH];
		DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
		std::wstring dir(self, n);
		// With no separator, npos + 1 wraps to 0 and only the file name remains.
		return narrow(dir.substr(0, dir.find_last_of(L"\\/") + 1)) + AZ_FILE_NAME;
	}();
	return path;
}

} // namespace az_test
