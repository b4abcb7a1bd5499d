// Deny-write sharing on Linux. Nothing there refuses an open because of another process's
// open, but a read lease can be had only while no one has the file open for writing, so taking
// one and giving it back at once tells whether someone has. Readers cannot be told apart this
// way; they are never refused.
//
// An open for writing by anyone while the lease is held breaks it, and the kernel then sends
// the holder SIGIO, whose default action ends the process: anyone who may open the files (the
// owner of a tree root deletes, a monitor that lists /proc/PID/fd and so keeps the probe's file
// alive for a moment) could end a run that way. So SIGIO is ignored from the first probe on;
// nothing in the programs asks for it. The lease is also given back by hand before the probe
// is closed, so that it never outlives the question in a file someone else holds open.
#include "platform/calls/sharing.h"

#include "platform/calls/filehandles.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <cerrno>
#include <csignal>

namespace lx {

namespace {

void ignoreLeaseBreaks() {
    // Once per process, before the first lease: thread-safe as a static's first use.
    static const bool ignored = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGIO, &action, nullptr) == 0;
    }();
    (void)ignored;
}

// True when a lease could not be had because someone has the file open for writing; a lease
// that was had is given back at once: the descriptor stays open for reading, and a writer must
// not wait for it.
bool leaseRefused(int fd) {
    ignoreLeaseBreaks();
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

}  // namespace

bool openForWritingElsewhere(int fd) { return leaseRefused(fd); }

bool openForWritingElsewhere(int directory, const char* name, const struct statx& resolved) {
    ignoreLeaseBreaks();
    Descriptor probe(openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!probe.valid()) return errno == EWOULDBLOCK;  // someone else holds a lease on it
    struct stat opened {};
    if (fstat(probe.get(), &opened) != 0 || opened.st_ino != resolved.stx_ino ||
        opened.st_dev != makedev(resolved.stx_dev_major, resolved.stx_dev_minor))
        return false;
    return leaseRefused(probe.get());
}

}  // namespace lx
