// LxForetellDeletion, LxForetellModeChange: what a deletion or a change of the read-only bit
// would meet, told without making it, so that a dry run says what the real run then says. Only
// what Linux decides before it looks at anything else is told: an immutable or append-only
// entry or directory, a directory this user may not write to (or whose sticky bit keeps
// others' entries), a read-only file system, a mount point.
#include "platform/calls/internal.h"
#include "platform/walk/held.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

constexpr unsigned kForetellMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO;

bool fixedInPlace(const struct statx& status) {
    const std::uint64_t fixed = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    return (status.stx_attributes_mask & fixed) != 0 && (status.stx_attributes & fixed) != 0;
}

bool isMountRoot(const struct statx& status) {
    return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// The directory that holds the entry: the held one, else the one its Linux path names.
class Holder {
public:
    explicit Holder(const lx::Entry& entry) {
        if (entry.held != nullptr) {
            fd_ = entry.held->fd;
            name_ = entry.name;
            return;
        }
        const std::string& path = entry.resolved.linuxPath;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) return;
        const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        name_ = path.substr(slash + 1);
        owned_ = lx::retryInterrupted([&] { return ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
        fd_ = owned_;
    }
    ~Holder() {
        if (owned_ >= 0) ::close(owned_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }

private:
    int fd_ = -1;
    int owned_ = -1;
    std::string name_;
};

APIRET readOnlyMedium(int fd) {
    struct statvfs fs {};
    if (lx::retryInterrupted([&] { return fstatvfs(fd, &fs); }) == 0 && (fs.f_flag & ST_RDONLY) != 0)
        return ERROR_WRITE_PROTECT;
    return NO_ERROR;
}

// What the entry is now, read through the directory that holds it (the listing's status may not
// have asked for the entry's own flags), and that directory; a read-only medium refuses both.
APIRET lookAt(PCSZ path, lx::Entry& entry, std::optional<Holder>& holder, struct statx& self) {
    if (path == nullptr) return ERROR_INVALID_PARAMETER;
    if (APIRET rc = lx::locate(path, entry)) return rc;
    if (!entry.resolved.exists) return ERROR_FILE_NOT_FOUND;
    holder.emplace(entry);
    if (holder->fd() < 0) return lx::fromErrno(errno);
    if (lx::retryInterrupted([&] {
            return statx(holder->fd(), holder->name().c_str(), AT_SYMLINK_NOFOLLOW, kForetellMask, &self);
        }) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : lx::fromErrno(errno);
    return readOnlyMedium(holder->fd());
}

}  // namespace

APIRET LxForetellDeletion(PCSZ pszPathName) {
    thread_local lx::Entry entry;
    std::optional<Holder> holder;
    struct statx self {};
    if (APIRET rc = lookAt(pszPathName, entry, holder, self)) return rc;
    struct statx directory {};
    if (lx::retryInterrupted([&] { return statx(holder->fd(), "", AT_EMPTY_PATH, kForetellMask, &directory); }) != 0)
        return lx::fromErrno(errno);
    if (fixedInPlace(directory) || fixedInPlace(self)) return ERROR_ACCESS_DENIED;
    if (S_ISDIR(self.stx_mode) && isMountRoot(self)) return lx::fromErrno(EBUSY);
    const uid_t user = geteuid();
    if (user != 0) {
        if (faccessat(holder->fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) return ERROR_ACCESS_DENIED;
        if ((directory.stx_mode & S_ISVTX) != 0 && self.stx_uid != user && directory.stx_uid != user)
            return ERROR_ACCESS_DENIED;
    }
    return NO_ERROR;
}

APIRET LxForetellModeChange(PCSZ pszPathName) {
    thread_local lx::Entry entry;
    std::optional<Holder> holder;
    struct statx self {};
    if (APIRET rc = lookAt(pszPathName, entry, holder, self)) return rc;
    if (fixedInPlace(self)) return ERROR_ACCESS_DENIED;
    if (geteuid() != 0 && self.stx_uid != geteuid()) return ERROR_ACCESS_DENIED;
    return NO_ERROR;
}
