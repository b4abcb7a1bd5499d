// Deny-write sharing on Linux. Nothing there refuses an open because of another process's
// open, but a read lease can be had only while no one has the file open for writing, so taking
// one and giving it back at once tells whether someone has. Readers cannot be told apart this
// way; they are never refused.
#include "platform/calls/sharing.h"

#include "platform/calls/filehandles.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <cerrno>

namespace lx {

namespace {

// A lease is had only while no one has the file open for writing.
bool leaseRefused(int fd) { return fcntl(fd, F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN; }

}  // namespace

bool openForWritingElsewhere(int fd) {
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        // Given back at once: the descriptor stays open for reading, and a writer must not wait
        // for it.
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

bool openForWritingElsewhere(int directory, const char* name, const struct statx& resolved) {
    Descriptor probe(openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!probe.valid()) return errno == EWOULDBLOCK;  // someone else holds a lease on it
    struct stat opened {};
    if (fstat(probe.get(), &opened) != 0 || opened.st_ino != resolved.stx_ino ||
        opened.st_dev != makedev(resolved.stx_dev_major, resolved.stx_dev_minor))
        return false;
    // Closing the probe gives the lease back.
    return leaseRefused(probe.get());
}

}  // namespace lx
