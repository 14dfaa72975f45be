// SPDX-FileCopyrightText: 2026 The az developers
// SPDX-License-Identifier: MIT
// Starts a static program of this CPU again and again inside the one
// user-mode emulator that runs this launcher: the emulator's own start
// costs far more than a fork of the running one. Built for the CPU of the
// program and started once under the emulator, as "launcher PROGRAM", with
// a Unix stream socket as its standard input and the signal dispositions
// and mask that the program is to start with.
//
// At its start the launcher maps the program's loadable segments where its
// ELF header puts them, as the kernel's loader of a static executable does,
// and never runs them itself: each fork then holds them as the file has
// them. Each request on the socket is a header of 16 bytes, the body's
// length in decimal and a line feed, which carries the descriptors of the
// program's standard input, output (unless the body says it has none) and
// error; then the body, strings each ended by a NUL: "1" or "0" for a
// standard output, the working directory (empty: this one), the number of
// words, the words, and the environment's entries to the end. For each
// request the launcher lays out a new stack as the kernel does for a new
// process (the count of words, the words, the environment and the auxiliary
// vector that describes the program) and forks; the child gives itself
// those descriptors and that directory and jumps to the program's entry
// point. From there on the process is the program's: it makes its own
// calls, writes to its own descriptors and ends as it ends. The launcher
// then answers with one line, "exit N" or "signal N". What cannot be done
// is told on standard error, the child's for a launch, with exit status 127.
#define _GNU_SOURCE
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The ELF header of the launcher itself, which the linker places at the start of its image.
extern const ElfW(Ehdr) __ehdr_start;

// The program as it lies in memory, and the auxiliary vector that the
// emulator gave the launcher, whose entries the program's copies but for
// those that describe the program.
static struct {
	const char *path;
	uintptr_t entry, headers;
	size_t header_size, header_count;
} program;
static const ElfW(auxv_t) *own_auxv;

static _Noreturn void fail(const char *what, const char *detail)
{
	dprintf(2, "launcher: %s%s%s\n", what, detail[0] ? ": " : "", detail);
	_exit(127);
}

static _Noreturn void refuse(const char *what)
{
	dprintf(2, "launcher: %s\n", what);
	exit(1);
}

static uintptr_t page_down(uintptr_t address, uintptr_t page)
{
	return address & ~(page - 1);
}

static uintptr_t page_up(uintptr_t address, uintptr_t page)
{
	return page_down(address + page - 1, page);
}

static int protection(ElfW(Word) flags)
{
	return (flags & PF_R ? PROT_READ : 0) | (flags & PF_W ? PROT_WRITE : 0) | (flags & PF_X ? PROT_EXEC : 0);
}

// Maps each loadable segment at its address, the file's bytes and then
// zeroes to its size in memory; refuses all but a static executable of this
// CPU at fixed addresses, and one that overlaps the launcher.
static void load(const char *path)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		fail(path, strerror(errno));
	ElfW(Ehdr) header;
	if (pread(fd, &header, sizeof header, 0) != (ssize_t)sizeof header ||
	    memcmp(header.e_ident, __ehdr_start.e_ident, EI_NIDENT) != 0 || header.e_machine != __ehdr_start.e_machine)
		fail(path, "not an ELF program of this CPU");
	if (header.e_type != ET_EXEC)
		fail(path, "not an executable at fixed addresses");
	ElfW(Phdr) segments[16];
	if (header.e_phentsize != sizeof segments[0] || header.e_phnum > 16)
		fail(path, "unexpected program headers");
	size_t size = sizeof segments[0] * header.e_phnum;
	if (pread(fd, segments, size, (off_t)header.e_phoff) != (ssize_t)size)
		fail(path, "its program headers cannot be read");
	uintptr_t page = (uintptr_t)getauxval(AT_PAGESZ);
	for (size_t i = 0; i < header.e_phnum; i++) {
		const ElfW(Phdr) *segment = &segments[i];
		if (segment->p_type == PT_INTERP)
			fail(path, "a dynamically linked program");
		if (segment->p_type != PT_LOAD || segment->p_memsz == 0)
			continue;
		uintptr_t start = page_down(segment->p_vaddr, page);
		uintptr_t file_end = segment->p_vaddr + segment->p_filesz;
		uintptr_t file_page_end = segment->p_filesz > 0 ? page_up(file_end, page) : start;
		uintptr_t end = page_up(segment->p_vaddr + segment->p_memsz, page);
		int prot = protection(segment->p_flags);
		int zeroed = segment->p_memsz > segment->p_filesz;
		if (segment->p_filesz > 0 &&
		    mmap((void *)start, file_end - start, prot | (zeroed ? PROT_WRITE : 0), MAP_PRIVATE | MAP_FIXED_NOREPLACE,
			 fd, (off_t)(segment->p_offset - (segment->p_vaddr - start))) != (void *)start)
			fail(path, "a segment cannot be mapped where its header puts it");
		if (zeroed) {
			memset((void *)file_end, 0, file_page_end - file_end);
			if (segment->p_filesz > 0 && !(prot & PROT_WRITE))
				mprotect((void *)start, file_page_end - start, prot);
			if (end > file_page_end && mmap((void *)file_page_end, end - file_page_end, prot,
							MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0) != (void *)file_page_end)
				fail(path, "its zeroed memory cannot be mapped where its header puts it");
		}
		if (header.e_phoff >= segment->p_offset && header.e_phoff + size <= segment->p_offset + segment->p_filesz)
			program.headers = segment->p_vaddr + (header.e_phoff - segment->p_offset);
	}
	if (program.headers == 0)
		fail(path, "its program headers are not in a loaded segment");
	close(fd);
	program.path = path;
	program.entry = header.e_entry;
	program.header_size = header.e_phentsize;
	program.header_count = header.e_phnum;
}

// Sets the stack pointer, and the registers that the CPU's ABI gives a new
// process, and jumps to the entry point, never to return.
static _Noreturn void start(uintptr_t stack, uintptr_t entry)
{
#if defined(__aarch64__)
	__asm__ volatile("mov sp, %0\n\tmov x0, #0\n\tbr %1" : : "r"(stack), "r"(entry) : "x0", "memory");
#elif defined(__arm__)
	__asm__ volatile("mov sp, %0\n\tmov r0, #0\n\tbx %1" : : "r"(stack), "r"(entry) : "r0", "memory");
#elif defined(__i386__)
	__asm__ volatile("mov %0, %%esp\n\txor %%edx, %%edx\n\tjmp *%1" : : "r"(stack), "r"(entry) : "edx", "memory");
#elif defined(__powerpc64__)
	// ELFv2: a function's global entry finds its TOC from r12, its own address.
	__asm__ volatile("mr 1, %0\n\tmr 12, %1\n\tmtctr 12\n\tli 0, 0\n\tbctr" : : "r"(stack), "r"(entry) : "r0", "r12", "memory");
#elif defined(__s390x__)
	__asm__ volatile("lgr %%r15, %0\n\tbr %1" : : "a"(stack), "a"(entry) : "memory");
#else
#error "the launcher does not know how this CPU starts a process"
#endif
	__builtin_unreachable();
}

// Copies bytes below *top on the new stack and returns their address.
static uintptr_t push(uintptr_t *top, const void *bytes, size_t size)
{
	*top -= size;
	memcpy((void *)*top, bytes, size);
	return *top;
}

// A new stack for the program: its mapping, and the stack pointer that the program starts with.
struct stack {
	char *base;
	size_t size;
	uintptr_t pointer;
};

// Maps a new stack for the program and lays it out as the kernel does.
static struct stack lay_out_stack(char **words, size_t word_count, char **environment, size_t entry_count)
{
	// The kernel's stack grows to its limit as it is used; the program's
	// is the strings and this much more, and it dies on a fault beyond it.
	size_t strings = strlen(program.path) + 1 + 16 + 256;
	for (size_t i = 0; i < word_count; i++)
		strings += strlen(words[i]) + 1;
	for (size_t i = 0; i < entry_count; i++)
		strings += strlen(environment[i]) + 1;
	struct stack stack;
	stack.size = page_up(strings + (word_count + entry_count) * sizeof(uintptr_t) + 256 * 1024, 65536);
	stack.base = mmap(NULL, stack.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
	if (stack.base == MAP_FAILED)
		refuse("no memory for a stack");
	uintptr_t top = (uintptr_t)stack.base + stack.size;

	// The strings at the top, as the kernel puts them: the program's path,
	// the environment and the words, then the random bytes and the platform's name.
	uintptr_t execfn = push(&top, program.path, strlen(program.path) + 1);
	uintptr_t *addresses = calloc(word_count + entry_count + 1, sizeof(uintptr_t));
	if (addresses == NULL)
		refuse("out of memory");
	for (size_t i = entry_count; i-- > 0;)
		addresses[word_count + i] = push(&top, environment[i], strlen(environment[i]) + 1);
	for (size_t i = word_count; i-- > 0;)
		addresses[i] = push(&top, words[i], strlen(words[i]) + 1);
	unsigned char random_bytes[16];
	if (getentropy(random_bytes, sizeof random_bytes) != 0)
		refuse("no random bytes");
	uintptr_t random_address = push(&top, random_bytes, sizeof random_bytes);

	ElfW(auxv_t) auxv[64];
	size_t n = 0;
	for (const ElfW(auxv_t) *own = own_auxv; own->a_type != AT_NULL && n < 63; own++) {
		ElfW(auxv_t) entry = *own;
		switch (entry.a_type) {
		case AT_PHDR: entry.a_un.a_val = program.headers; break;
		case AT_PHENT: entry.a_un.a_val = program.header_size; break;
		case AT_PHNUM: entry.a_un.a_val = program.header_count; break;
		case AT_ENTRY: entry.a_un.a_val = program.entry; break;
		case AT_BASE: entry.a_un.a_val = 0; break;
		case AT_EXECFN: entry.a_un.a_val = execfn; break;
		case AT_RANDOM: entry.a_un.a_val = random_address; break;
		case AT_PLATFORM:
		case AT_BASE_PLATFORM:
			if (entry.a_un.a_val != 0) {
				const char *name = (const char *)entry.a_un.a_val;
				entry.a_un.a_val = push(&top, name, strlen(name) + 1);
			}
			break;
		case AT_EXECFD: continue;
		}
		auxv[n++] = entry;
	}
	auxv[n++] = (ElfW(auxv_t)){AT_NULL, {0}};

	// Then, 16-byte aligned at the stack pointer: the count, the words, a
	// null, the environment, a null and the auxiliary vector.
	size_t slots = 1 + word_count + 1 + entry_count + 1 + 2 * n;
	top = (top - slots * sizeof(uintptr_t)) & ~(uintptr_t)15;
	uintptr_t *slot = (uintptr_t *)top;
	*slot++ = word_count;
	for (size_t i = 0; i < word_count; i++)
		*slot++ = addresses[i];
	*slot++ = 0;
	for (size_t i = 0; i < entry_count; i++)
		*slot++ = addresses[word_count + i];
	*slot++ = 0;
	memcpy(slot, auxv, n * sizeof auxv[0]);
	free(addresses);
	stack.pointer = top;
	return stack;
}

// The child: the program's descriptors and directory, then the program itself.
static _Noreturn void run(const int *descriptors, int has_output, const char *directory, uintptr_t stack)
{
	// Each descriptor received lies above 2, so that no dup2 overwrites another's source.
	int sources[3] = {descriptors[0], has_output ? descriptors[1] : -1, descriptors[has_output ? 2 : 1]};
	for (int i = 0; i < 3; i++)
		if (sources[i] < 0 ? close(i) != 0 : dup2(sources[i], i) != i)
			fail("the descriptors cannot be given", strerror(errno));
	for (int i = 0; i < 3; i++)
		if (sources[i] >= 0)
			close(sources[i]);
	if (directory[0] != '\0' && chdir(directory) != 0)
		fail(directory, strerror(errno));
	start(stack, program.entry);
}

static int read_exactly(int fd, char *buffer, size_t size)
{
	for (size_t done = 0; done < size;) {
		ssize_t n = read(fd, buffer + done, size - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return -1;
		done += (size_t)n;
	}
	return 0;
}

// Serves one request; returns 0 once it is answered, -1 at the end of the socket's stream.
static int serve(int socket)
{
	char header[17] = "";
	int descriptors[3] = {-1, -1, -1};
	char control[CMSG_SPACE(sizeof descriptors)];
	struct iovec part = {header, sizeof header - 1};
	struct msghdr message = {.msg_iov = &part, .msg_iovlen = 1, .msg_control = control, .msg_controllen = sizeof control};
	ssize_t got;
	while ((got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_WAITALL)) < 0 && errno == EINTR)
		;
	if (got == 0)
		return -1;
	// The descriptors come in one message of control, the first.
	size_t descriptor_count = 0;
	struct cmsghdr *c = CMSG_FIRSTHDR(&message);
	if (c != NULL && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
		descriptor_count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
		memcpy(descriptors, CMSG_DATA(c), descriptor_count * sizeof(int));
	}
	char *end;
	size_t size = strtoul(header, &end, 10);
	char *body = got == (ssize_t)sizeof header - 1 && *end == '\n' && size > 0 ? malloc(size) : NULL;
	if (body == NULL || read_exactly(socket, body, size) != 0 || body[size - 1] != '\0')
		refuse("a request that it cannot read");

	// "1" or "0", the directory, the count of words, the words and the environment.
	size_t count = 0;
	for (size_t i = 0; i < size; i++)
		count += body[i] == '\0';
	char **strings = calloc(count, sizeof(char *));
	if (strings == NULL)
		refuse("out of memory");
	for (size_t i = 0, at = 0; i < count; i++, at += strlen(body + at) + 1)
		strings[i] = body + at;
	int has_output = count >= 3 && strings[0][0] == '1';
	size_t word_count = count >= 3 ? strtoul(strings[2], NULL, 10) : 0;
	if (count < 3 || word_count > count - 3 || descriptor_count != (has_output ? 3u : 2u))
		refuse("a request with other strings or descriptors than it takes");
	for (size_t i = 0; i < descriptor_count; i++)
		if (descriptors[i] <= 2)
			refuse("a request received on a standard descriptor's number");

	// The stack is laid out here, in the launcher, whose code the emulator
	// then translates once, not in each child.
	struct stack stack = lay_out_stack(strings + 3, word_count, strings + 3 + word_count, count - 3 - word_count);
	pid_t child = fork();
	if (child == 0)
		run(descriptors, has_output, strings[1], stack.pointer);
	munmap(stack.base, stack.size);
	for (size_t i = 0; i < descriptor_count; i++)
		close(descriptors[i]);
	free(strings);
	free(body);
	int status = 0;
	while (child > 0 && waitpid(child, &status, 0) < 0)
		if (errno != EINTR)
			child = -1;
	if (child < 0)
		refuse("no child to start the program in");
	char answer[32];
	int length = WIFSIGNALED(status) ? snprintf(answer, sizeof answer, "signal %d\n", WTERMSIG(status))
					 : snprintf(answer, sizeof answer, "exit %d\n", WEXITSTATUS(status));
	return send(socket, answer, (size_t)length, MSG_NOSIGNAL) == length ? 0 : -1;
}

int main(int argc, char **argv, char **envp)
{
	if (argc != 2)
		refuse("usage: launcher PROGRAM, with requests on standard input");
	while (*envp != NULL)
		envp++;
	own_auxv = (const ElfW(auxv_t) *)(envp + 1);
	load(argv[1]);
	while (serve(0) == 0)
		;
	return 0;
}
