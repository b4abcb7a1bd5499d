// Standard output as a pipeline and a full disk need it. Every write goes through here, so
// that what becomes of it is known: a reader that has gone away (EPIPE) asks the run to stop as
// SIGTERM does, so that every thread finishes the entry in hand before the process ends by
// SIGPIPE, as a pipeline expects; any other failure (ENOSPC, EIO) is kept for the program to
// say at the end, while the work goes on.
#include "platform/console/output.h"
#include "platform/console/stop_signals.h"
#include "platform/console/terminal.h"
#include "platform/os2.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The errno of the first failed write, 0 while every write has succeeded; and whether the
// reader went away, after which nothing more is written.
std::atomic<int> failure = 0;
std::atomic<bool> readerGone = false;
// SIGPIPE was ignored when the process started: whoever started it wants EPIPE said, not a
// signal.
bool pipeSignalIgnoredAtStart = false;

void noteFailure(int error) {
    int none = 0;
    failure.compare_exchange_strong(none, error);
    if (error == EPIPE && !readerGone.exchange(true)) lx::requestStop();
}

// Written out whole, or the failure noted and the piece that failed dropped. A terminal or a
// disk that failed once may take the next line (a question among them); a pipe without a
// reader never does.
bool writeWhole(const char* data, size_t size) {
    for (size_t done = 0; done < size && !readerGone.load();) {
        const ssize_t written = write(STDOUT_FILENO, data + done, size - done);
        if (written > 0) {
            done += size_t(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, -1);
        } else {
            noteFailure(written < 0 ? errno : EIO);
            return false;
        }
    }
    return true;
}

// Called by the C library with its buffer, under the stream's lock, on whichever thread
// flushes. The library is always told all went, so that it keeps nothing to try again.
ssize_t writeOut(void*, const char* data, size_t size) {
    if (!lx::writeAroundStatusLine(data, size, writeWhole)) writeWhole(data, size);
    return ssize_t(size);
}

}  // namespace

APIRET LxWatchOutput() {
    static bool watching = false;
    if (watching) return NO_ERROR;
    cookie_io_functions_t calls{};
    calls.write = writeOut;
    FILE* watched = fopencookie(nullptr, "w", calls);
    if (watched == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    // Buffered as the C library buffers standard output, in pieces of the same size: by line on
    // a terminal, else in blocks; the size the file, pipe or terminal asks for, at most BUFSIZ.
    static char buffer[BUFSIZ];
    struct stat out {};
    std::size_t block = BUFSIZ;
    if (fstat(STDOUT_FILENO, &out) == 0 && out.st_blksize > 0 && out.st_blksize < BUFSIZ)
        block = std::size_t(out.st_blksize);
    setvbuf(watched, buffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, block);
    std::fflush(stdout);
    stdout = watched;
    watching = true;
    // A write to a pipe whose reader is gone fails with EPIPE instead of ending the process in
    // the middle of a file.
    struct sigaction previous {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGPIPE, &ignore, &previous) == 0) pipeSignalIgnoredAtStart = previous.sa_handler == SIG_IGN;
    return NO_ERROR;
}

APIRET LxQueryOutputFailure(PCSZ* ppszReason) {
    const int error = readerGone.load() ? EPIPE : failure.load();
    if (ppszReason != nullptr) *ppszReason = error != 0 ? strerror(error) : "";
    if (error == 0) return NO_ERROR;
    return error == EPIPE ? ERROR_BROKEN_PIPE : ERROR_WRITE_FAULT;
}

void LxEndBySignal(ULONG ending) {
    int sig = 0;
    if (ending == LX_END_INTERRUPTED) sig = SIGINT;
    if (ending == LX_END_OUTPUT_GONE && !pipeSignalIgnoredAtStart) sig = SIGPIPE;
    if (sig == 0) return;
    lx::restoreTerminal();
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}
