// Opening an input list: a regular file, a FIFO, or a pipe that the shell hands over as
// standard input or as /dev/fd/N (a process substitution). A list is only ever read, so a pipe
// is safe to take; a device is not (a terminal would be read for names, a tape rewound), and a
// FIFO must never hold the run for a writer that does not come.
#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/os2.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <string_view>

namespace {

// How long a FIFO may take to be opened by its writer. A writer started together with the run
// (mkfifo f; find ... > f & nuko @f) is there within milliseconds.
constexpr int kWriterWaitMs = 2000;
constexpr int kWriterPollMs = 20;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "\dev\fd\N" with either separator: N, else -1.
int inheritedDescriptor(std::string_view name) {
    constexpr std::string_view kFd = "fd";
    constexpr std::string_view kDev = "dev";
    if (name.size() < 9 || !isSeparator(name[0]) || name.substr(1, 3) != kDev || !isSeparator(name[4]) ||
        name.substr(5, 2) != kFd || !isSeparator(name[7]))
        return -1;
    int fd = 0;
    for (char c : name.substr(8)) {
        if (c < '0' || c > '9' || fd > 100000) return -1;
        fd = fd * 10 + (c - '0');
    }
    return fd;
}

bool isStandardInputSpelling(std::string_view name) {
    return name == "-" || inheritedDescriptor(name) == 0 ||
           (name.size() == 10 && isSeparator(name[0]) && name.substr(1, 3) == "dev" && isSeparator(name[4]) &&
            name.substr(5) == "stdin");
}

APIRET handOver(lx::Descriptor& file, HFILE* phf) {
    HFILE handle = lx::addOpenFile(file.get());
    if (handle == 0) return ERROR_TOO_MANY_OPEN_FILES;
    file.release();
    *phf = handle;
    return NO_ERROR;
}

// A descriptor the process was given: a pipe, a socket (some shells make pipes of them) or a
// regular file redirected into it. Its own copy is read, so closing the list leaves it open.
APIRET openInherited(int fd, HFILE* phf) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return errno == EBADF ? ERROR_FILE_NOT_FOUND : lx::fromErrno(errno);
    if (!S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode) && !S_ISREG(status.st_mode)) return ERROR_ACCESS_DENIED;
    lx::Descriptor copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid()) return lx::fromErrno(errno);
    return handOver(copy, phf);
}

int elapsedMs(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000);
}

enum class Writer { Present, Absent, Failed };

// tee() looks into the FIFO without taking anything from it: data, or no data while a writer
// holds it open (EAGAIN), means the names are coming; nothing and no writer gives 0.
Writer probeWriter(int fd) {
    int scratch[2];
    if (pipe2(scratch, O_CLOEXEC | O_NONBLOCK) != 0) return Writer::Failed;
    lx::Descriptor in(scratch[0]), out(scratch[1]);
    const ssize_t copied = tee(fd, out.get(), 1, SPLICE_F_NONBLOCK);
    if (copied > 0 || (copied < 0 && errno == EAGAIN)) return Writer::Present;
    return copied == 0 ? Writer::Absent : Writer::Failed;
}

// A FIFO opened without blocking is given a moment for its writer. A writer that came and went
// meanwhile (a hang-up) leaves what it wrote, perhaps nothing: an empty list, not a missing one.
APIRET awaitWriter(lx::Descriptor& fifo) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        const Writer writer = probeWriter(fifo.get());
        if (writer == Writer::Failed) return lx::fromErrno(errno);
        if (writer == Writer::Present) break;
        const int left = kWriterWaitMs - elapsedMs(start);
        if (left <= 0) return ERROR_PIPE_NOT_CONNECTED;
        pollfd ready{fifo.get(), POLLIN, 0};
        if (poll(&ready, 1, left < kWriterPollMs ? left : kWriterPollMs) > 0 && (ready.revents & POLLHUP)) break;
    }
    return NO_ERROR;
}

// From here on a read waits for the next names, as for any pipe.
APIRET readBlocking(lx::Descriptor& file) {
    const int flags = fcntl(file.get(), F_GETFL);
    if (flags < 0 || fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return lx::fromErrno(errno);
    return NO_ERROR;
}

APIRET openFifo(const lx::ResolvedPath& path, HFILE* phf) {
    lx::Descriptor fifo(open(path.linuxPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fifo.valid()) return errno == ELOOP ? ERROR_ACCESS_DENIED : lx::fromErrno(errno);
    struct stat opened {};
    if (fstat(fifo.get(), &opened) != 0) return lx::fromErrno(errno);
    if (!S_ISFIFO(opened.st_mode) || opened.st_ino != path.status.stx_ino ||
        opened.st_dev != makedev(path.status.stx_dev_major, path.status.stx_dev_minor))
        return ERROR_ACCESS_DENIED;
    if (const APIRET rc = awaitWriter(fifo); rc != NO_ERROR) return rc;
    if (const APIRET rc = readBlocking(fifo); rc != NO_ERROR) return rc;
    return handOver(fifo, phf);
}

}  // namespace

bool LxIsStandardInputName(PCSZ pszName) { return pszName != nullptr && isStandardInputSpelling(pszName); }

APIRET LxOpenList(PCSZ pszName, HFILE* phf) {
    if (pszName == nullptr || phf == nullptr) return ERROR_INVALID_PARAMETER;
    if (isStandardInputSpelling(pszName)) return openInherited(STDIN_FILENO, phf);
    if (const int fd = inheritedDescriptor(pszName); fd >= 0) return openInherited(fd, phf);

    lx::ResolvedPath path;
    if (const APIRET rc = lx::resolvePath(pszName, path); rc != NO_ERROR) return rc;
    if (path.exists && S_ISFIFO(path.status.stx_mode)) return openFifo(path, phf);
    ULONG action = 0;
    return DosOpen(pszName, phf, &action, 0, FILE_NORMAL, OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS,
                   OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr);
}

APIRET LxOpenLinuxList(PCSZ pszLinuxPath, HFILE* phf) {
    if (pszLinuxPath == nullptr || phf == nullptr) return ERROR_INVALID_PARAMETER;
    if (isStandardInputSpelling(pszLinuxPath)) return openInherited(STDIN_FILENO, phf);
    if (const int fd = inheritedDescriptor(pszLinuxPath); fd >= 0) return openInherited(fd, phf);
    if (pszLinuxPath[0] == '\0') return ERROR_FILE_NOT_FOUND;
    // Looked at before it is opened: opening a device can already do something (a tape
    // rewinds), so only a regular file or a FIFO is ever opened.
    struct stat named {};
    if (stat(pszLinuxPath, &named) != 0) return lx::fromErrno(errno);
    if (!S_ISREG(named.st_mode) && !S_ISFIFO(named.st_mode)) return ERROR_ACCESS_DENIED;
    lx::Descriptor file(open(pszLinuxPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return lx::fromErrno(errno);
    struct stat opened {};
    if (fstat(file.get(), &opened) != 0) return lx::fromErrno(errno);
    if (opened.st_ino != named.st_ino || opened.st_dev != named.st_dev ||
        (opened.st_mode & S_IFMT) != (named.st_mode & S_IFMT))
        return ERROR_ACCESS_DENIED;
    if (S_ISFIFO(opened.st_mode)) {
        if (const APIRET rc = awaitWriter(file); rc != NO_ERROR) return rc;
    }
    if (const APIRET rc = readBlocking(file); rc != NO_ERROR) return rc;
    return handOver(file, phf);
}
