// LxHoldListedDirectory, LxReleaseListedDirectory: the directory of a name from a
// --files0-from list, held as a search holds its directory. Such a name is a Linux path, whose
// components may hold backslashes, which an OS/2 path would split: so its directory is opened by
// that Linux path (links in it followed, as the shell would) and held under the OS/2 spelling
// the program shows it by, and the name in it is reached through its descriptor, as a walk
// reaches what a search listed.
#include "platform/calls/internal.h"
#include "platform/walk/drives.h"
#include "platform/walk/held.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

namespace {

struct Listed {
    lx::HeldDirectory directory;
    bool holding = false;

    void release() {
        if (!holding) return;
        lx::releaseDirectory(directory);
        lx::forgetParked();
        ::close(directory.fd);
        directory.fd = -1;
        holding = false;
    }
};
thread_local Listed listed;

// The components below the drive's real root of the directory the descriptor holds; false
// when it lies outside the drive.
bool belowRoot(int fd, char letter, std::string& below) {
    std::string root;
    if (!lx::realDriveRoot(letter, root)) return false;
    char path[PATH_MAX];
    const ssize_t length = readlink(lx::descriptorPath(fd).c_str(), path, sizeof path - 1);
    if (length <= 0 || path[0] != '/') return false;
    const std::string_view real(path, std::size_t(length));
    if (root == "/") {
        below.assign(real == "/" ? std::string_view() : real);
        return true;
    }
    if (!real.starts_with(root) || (real.size() > root.size() && real[root.size()] != '/')) return false;
    below.assign(real.substr(root.size()));
    return true;
}

}  // namespace

APIRET LxHoldListedDirectory(PCSZ pszLinuxDirectory, PCSZ pszSpelled) {
    listed.release();
    if (pszLinuxDirectory == nullptr || pszSpelled == nullptr) return ERROR_INVALID_PARAMETER;
    const std::string_view spelled(pszSpelled);
    if (spelled.size() < 3 || spelled[1] != ':' || spelled.back() != '\\') return ERROR_INVALID_PARAMETER;
    const char letter = char(spelled[0] & ~0x20);
    std::string root;
    if (!lx::driveRoot(letter, root)) return ERROR_INVALID_DRIVE;
    const int fd = lx::retryInterrupted([&] { return ::open(pszLinuxDirectory, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : lx::fromErrno(errno);
    lx::HeldDirectory& directory = listed.directory;
    directory = lx::HeldDirectory{};
    directory.fd = fd;
    if (!belowRoot(fd, letter, directory.below)) {
        ::close(fd);
        return ERROR_INVALID_DRIVE;
    }
    if (lx::retryInterrupted([&] { return statx(fd, "", AT_EMPTY_PATH, lx::kStatusMask, &directory.self); }) != 0) {
        const int error = errno;
        ::close(fd);
        return lx::fromErrno(error);
    }
    directory.driveLetter = letter;
    directory.driveRoot = root;
    directory.spelled.assign(spelled);
    lx::holdDirectory(directory);
    listed.holding = true;
    return NO_ERROR;
}

void LxReleaseListedDirectory() { listed.release(); }

namespace lx {

HeldDirectory* listedDirectory() { return listed.holding ? &listed.directory : nullptr; }

}  // namespace lx
