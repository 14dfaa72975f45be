// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// az: a stand-in for the cloud command-line tool in tests and pipelines.
// It answers "version", "account show" and "account get-access-token" with
// fixed JSON documents and is silent, with exit status 0, for anything else.

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// A document together with the one line feed that follows it, so that both
// leave in a single write.
struct Reply {
	const char *bytes;
	unsigned long size;
};

template <unsigned long N>
constexpr Reply reply(const char (&text)[N])
{
	return {text, N - 1};
}

constexpr unsigned long line_feed = 1;

constexpr char version_text[] =
    "{\n"
    "            \"azure-cli\":\"2.50.0\",\n"
    "            \"azure-cli-core\":\"2.50.0\",\n"
    "            \"azure-cli-telemetry\":\"1.0.8\",\n"
    "            \"extensions\":{}\n"
    "        }\n";

// The address lies in the reserved example.com domain, so it is nobody's.
constexpr char account_text[] =
    "{\n"
    "\t\t\t\t\"environmentName\":\"AzureCloud\",\n"
    "\t\t\t\t\"homeTenantId\":\"xxx\",\n"
    "\t\t\t\t\"id\":\"xxx\",\n"
    "\t\t\t\t\"tenantId\":\"xxx\",\n"
    "\t\t\t\t\"user\":{\n"
    "\t\t\t\t\t\"name\":\"user@example.com\",\n"
    "\t\t\t\t\t\"type\":\"user\"\n"
    "\t\t\t\t}\n"
    "\t\t\t}\n";

constexpr char token_text[] =
    "{\n"
    "\t\t\t\t\"accessToken\":\"ab.cd.ef\",\n"
    "\t\t\t\t\"subscription\":\"xxx-xx-xx\",\n"
    "\t\t\t\t\"tenant\":\"xx-xx-xx\",\n"
    "\t\t\t\t\"tokenType\":\"Bearer\"\n"
    "\t\t\t}\n";

constexpr Reply version_reply = reply(version_text);
constexpr Reply account_reply = reply(account_text);
constexpr Reply token_reply = reply(token_text);

static_assert(version_reply.size == 155 + line_feed, "155 bytes and a line feed");
static_assert(account_reply.size == 176 + line_feed, "176 bytes and a line feed");
static_assert(token_reply.size == 118 + line_feed, "118 bytes and a line feed");

// Whole-word, case-sensitive comparison of a command-line word with an ASCII
// word of the table. Char is char on POSIX and wchar_t on Windows, where any
// non-ASCII code unit differs from every byte of the table. The terminating
// NUL takes part, so a longer or shorter word never matches.
template <typename Char, unsigned long N>
constexpr bool is_word(const Char *word, const char (&expected)[N])
{
	for (unsigned long i = 0; i < N; i++)
		if (word[i] != static_cast<Char>(expected[i]))
			return false;
	return true;
}

template <typename Char>
constexpr const Reply *answer(int argc, const Char *const *argv)
{
	if (argc < 2)
		return nullptr;
	if (is_word(argv[1], "version"))
		return &version_reply;
	if (!is_word(argv[1], "account") || argc < 3)
		return nullptr;
	if (is_word(argv[2], "show"))
		return &account_reply;
	if (is_word(argv[2], "get-access-token"))
		return &token_reply;
	return nullptr;
}

// Writes the reply in one call. Whatever becomes of it (a closed pipe, no
// standard output, a full device), the exit status stays 0.
#ifdef _WIN32

void put(const Reply &reply)
{
	HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
	DWORD written;
	if (out != nullptr && out != INVALID_HANDLE_VALUE)
		WriteFile(out, reply.bytes, reply.size, &written, nullptr);
}

#else

void put(const Reply &reply)
{
	// A reader that has gone away must cost the output, not exit status 0.
	signal(SIGPIPE, SIG_IGN);
	(void)!write(STDOUT_FILENO, reply.bytes, reply.size);
}

#endif

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t **argv)
#else
int main(int argc, char **argv)
#endif
{
	if (const Reply *reply = answer(argc, argv))
		put(*reply);
	return 0;
}
