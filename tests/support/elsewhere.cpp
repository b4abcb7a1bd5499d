/*
 * Keeps a file open in a forked child, which reports over one pipe whether its open succeeded and
 * then blocks on a second until the owner closes the write end. It also probes for read leases by
 * taking one and dropping it.
 */
#include "support/elsewhere.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

OpenElsewhere::OpenElsewhere(const std::string& path, int flags) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0) return;
    if (pipe(release) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        close(release[1]);  // or the wait for the release never ends
        const int fd = open(path.c_str(), flags);
        char byte = fd >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 0;
    opened_ = pid_ > 0 && read(ready[0], &byte, 1) == 1 && byte == 'y';
    close(ready[0]);
}

OpenElsewhere::~OpenElsewhere() {
    // Closing comes first: the child's read then meets end of file and waitpid can return.
    if (release_ >= 0) close(release_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

bool leasesWork(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool works = fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (works) fcntl(fd, F_SETLEASE, F_UNLCK);
    close(fd);
    return works;
}

}  // namespace support
