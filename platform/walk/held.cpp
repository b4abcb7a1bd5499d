// The directories that open searches hold, and every entry of a walk reached through them.
#include "platform/walk/held.h"

#include "platform/testhooks.h"
#include "platform/walk/drives.h"
#include "platform/walk/paths.h"
#include "platform/walk/read_ahead.h"

#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lx {
namespace {

// Everything below belongs to the walk of one thread: a walk that runs on several threads
// gives each its own directories, caches and change counter, so that no thread ever sees
// another's entries. Searches nest as the walk does: the innermost is last, and is looked at
// first.
thread_local std::vector<HeldDirectory*> held;
thread_local unsigned long generation = 1;
// The change counter right after the last change that may have reached beyond the entry it named.
thread_local unsigned long lastWideChange = 0;

struct Queried {
    std::string key;
    struct statx status {};
};
thread_local Queried queried;

struct TypedDirectory {
    std::string linuxPath;
    struct statx status {};
};
thread_local TypedDirectory lastTyped;

struct WorkingDirectory {
    bool read = false;  // while a search is open
    bool known = false;
    struct statx status {};
};
thread_local WorkingDirectory working;

// The file a move has just given a new name: the name (within its held directory, or as the
// key of a path outside every one) and the inode it must hold.
struct Moved {
    bool bound = false;
    const HeldDirectory* held = nullptr;
    std::string name;
    struct statx status {};
};
thread_local Moved moved;

bool movedTo(const Entry& entry) {
    if (!moved.bound || moved.held != entry.held) return false;
    return moved.name == (entry.held != nullptr ? entry.name : entry.key);
}

LxListingHook listingHook = nullptr;
void* listingContext = nullptr;
LxStepHook stepHook = nullptr;
void* stepContext = nullptr;

// Whether a name with a backslash is one the directory holds: the one its search listed or was
// last asked about, or one there now. Anything else is a path that goes on below it.
bool holdsName(const HeldDirectory& directory, std::string_view name) {
    if (directory.listed.name == name || directory.recent.name == name) return true;
    thread_local std::string text;
    text.assign(name);
    struct statx status {};
    return retryInterrupted(
               [&] { return statx(directory.fd, text.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &status); }) == 0;
}

// The innermost held directory whose spelling the path begins with, when the rest is one name
// (a directory's own path may end in one separator): the walk builds the path of every entry it
// found as its directory's spelling and the name as listed, so a backslash in a name that the
// directory holds is a byte of that name, never a separator to split at. Only "/", which no
// name holds, always separates.
HeldDirectory* heldSpelling(std::string_view path, std::string_view& name) {
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        const std::string& spelled = (*it)->spelled;
        if (spelled.empty() || !path.starts_with(spelled)) continue;
        std::string_view rest = path.substr(spelled.size());
        if (!rest.empty() && (rest.back() == '\\' || rest.back() == '/')) rest.remove_suffix(1);
        if (rest.empty() || rest == "." || rest == ".." || rest.find('/') != std::string_view::npos) return nullptr;
        if (rest.find('\\') != std::string_view::npos && !holdsName(**it, rest)) return nullptr;
        name = rest;
        return *it;
    }
    return nullptr;
}

HeldDirectory* heldParent(char driveLetter, std::string_view below) {
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        if ((*it)->driveLetter == driveLetter && (*it)->below == below) return *it;
    }
    return nullptr;
}

// The name within the held directory, spelled exactly as given. A name there came from its
// search's listing (or is a temporary name made there): when it has vanished the entry is
// gone, and no other spelling stands in for it, which could be any other file.
APIRET statusWithin(Entry& out) {
    const int fd = out.held->fd;
    if (retryInterrupted(
            [&] { return statx(fd, out.name.c_str(), AT_SYMLINK_NOFOLLOW, kStatusMask, &out.resolved.status); }) == 0) {
        out.resolved.exists = true;
        return NO_ERROR;
    }
    return errno == ENOENT ? NO_ERROR : fromErrno(errno);
}

#if !defined(SYS_fchmodat2) && (defined(__x86_64__) || defined(__aarch64__))
#define SYS_fchmodat2 452
#endif

}  // namespace

bool sameInode(const struct statx& a, const struct statx& b) {
    return a.stx_ino == b.stx_ino && a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor;
}

void holdDirectory(HeldDirectory& directory) {
    if (held.empty()) {
        noteWalking(1);
        keepWalkEnvironment(true);
    }
    held.push_back(&directory);
}

bool anyDirectoryHeld() { return !held.empty(); }

void releaseDirectory(HeldDirectory& directory) {
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        if (*it == &directory) {
            held.erase(std::next(it).base());
            break;
        }
    }
    if (held.empty()) {
        working.read = false;
        noteWalking(-1);
        keepWalkEnvironment(false);
    }
    if (moved.held == &directory) moved.bound = false;
}

const struct statx* workingDirectory() {
    if (!working.read) {
        working.known = retryInterrupted([&] { return statx(AT_FDCWD, ".", 0, STATX_INO, &working.status); }) == 0;
        working.read = !held.empty();
    }
    return working.known ? &working.status : nullptr;
}

unsigned long changeGeneration() { return generation; }
void noteChange() {
    ++generation;
    lastWideChange = generation;
    queried.key.clear();
}

void noteChangeOfNameOnly() {
    ++generation;
    queried.key.clear();
}

void noteUnlinkOf(const struct statx& status) {
    if (!S_ISDIR(status.stx_mode) && status.stx_nlink == 1)
        noteChangeOfNameOnly();
    else
        noteChange();
}

bool onlyNamesChangedSince(unsigned long since) { return lastWideChange <= since; }

const ListedEntry* Entry::freshListing() const {
    if (held == nullptr || held->recent.generation != generation || held->recent.name != name) return nullptr;
    return &held->recent;
}

bool unreadStoredBits(const Entry& entry) {
    if (entry.held == nullptr || !entry.held->storedUnneeded) return false;
    const ListedEntry& recent = entry.held->recent;
    return recent.name != entry.name || !recent.storedRead;
}

ULONG ownStoredAttributes(HeldDirectory& directory) {
    if (!directory.selfStoredRead) {
        directory.selfStored = storedAttributesOfFd(directory.fd);
        directory.selfStoredRead = true;
    }
    return directory.selfStored;
}

const struct statx& Entry::expected() const {
    if (movedTo(*this)) return moved.status;
    if (held != nullptr) return held->listed.name == name ? held->listed.status : resolved.status;
    return !queried.key.empty() && queried.key == key ? queried.status : resolved.status;
}

bool Entry::holdsExpected() const {
    const struct statx& wanted = expected();
    if (!sameInode(resolved.status, wanted)) return false;
    return held == nullptr || held->recent.name != name || movedTo(*this) || sameInode(held->recent.status, wanted);
}

bool Entry::checkedBeforeUnlink() const {
    if (movedTo(*this)) return true;
    return held != nullptr && held->listed.name == name &&
           (held->listed.generation != generation || !held->listed.readHere);
}

APIRET lookNow(Entry& entry) {
    if (entry.held == nullptr || !entry.answeredFromListing) return NO_ERROR;
    entry.answeredFromListing = false;
    entry.resolved.exists = false;
    return statusWithin(entry);
}

void noteOpened(const Entry& entry) {
    if (entry.held == nullptr) return;
    if (entry.held->listed.name == entry.name) entry.held->listed.readHere = false;
    if (entry.held->recent.name == entry.name) entry.held->recent.readHere = false;
}

void bindMoved(const Entry& entry, const struct statx& status) {
    moved.bound = true;
    moved.held = entry.held;
    moved.name = entry.held != nullptr ? entry.name : entry.key;
    moved.status = status;
}

void unbindMoved(const Entry& entry) {
    if (movedTo(entry)) moved.bound = false;
}

void rememberQueried(const Entry& entry) {
    if (entry.held != nullptr || !entry.resolved.exists) return;
    queried.key = entry.key;
    queried.status = entry.resolved.status;
    if (S_ISDIR(entry.resolved.status.stx_mode))
        stillTheTypedDirectory(entry.resolved.linuxPath, entry.resolved.status);
}

bool stillTheTypedDirectory(const std::string& linuxPath, const struct statx& status) {
    if (lastTyped.linuxPath == linuxPath) return sameInode(lastTyped.status, status);
    lastTyped.linuxPath = linuxPath;
    lastTyped.status = status;
    return true;
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A walk asks about an entry and then deletes it by the same path: the path as taken apart the
// last time is taken again while the drives are the same. Only a path with a drive and a
// separator after it, which depends on nothing else (not on the working directory).
APIRET takeApart(PCSZ os2Path, LexicalPath& lexical) {
    thread_local std::string lastText;
    thread_local unsigned lastDrives = 0;
    const bool absolute = os2Path != nullptr && isAsciiLetter(os2Path[0]) && os2Path[1] == ':' &&
                          (os2Path[2] == '\\' || os2Path[2] == '/');
    // Read first, so that the table the path is then taken apart with is this very one.
    const unsigned drives = drivesVersion();
    if (absolute && lastDrives == drives && lastText == os2Path) return NO_ERROR;
    lastText.clear();
    if (APIRET rc = parsePath(os2Path, lexical)) return rc;
    if (absolute) {
        lastText.assign(os2Path);
        lastDrives = drives;
    }
    return NO_ERROR;
}

}  // namespace

// `name` in a held directory, reached through its descriptor; the status from a listing that
// is still fresh, else read now.
APIRET locateIn(HeldDirectory& directory, std::string_view name, Entry& out, bool withStatus) {
    out.held = &directory;
    out.directory = directory.fd;
    out.name.assign(name);
    out.resolved.driveLetter = directory.driveLetter;
    out.resolved.driveRoot = directory.driveRoot;
    out.resolved.linuxPath.clear();
    if (!withStatus) return NO_ERROR;
    if (const ListedEntry* listing = out.freshListing()) {
        out.resolved.status = listing->status;
        out.resolved.exists = true;
        out.answeredFromListing = true;
        return NO_ERROR;
    }
    return statusWithin(out);
}

APIRET locate(PCSZ os2Path, Entry& out, bool withStatus) {
    // Kept from call to call, so that a walk allocates nothing for each name it reaches.
    thread_local LexicalPath lexical;
    out.held = nullptr;
    out.resolved.exists = false;
    out.answeredFromListing = false;
    if (os2Path == nullptr) return ERROR_INVALID_PARAMETER;
    std::string_view listedName;
    HeldDirectory* directory = heldSpelling(os2Path, listedName);
    // The directory of a --files0-from name itself, as the program spells it: "." within it.
    if (HeldDirectory* own = listedDirectory(); directory == nullptr && own != nullptr) {
        const std::string_view path(os2Path);
        const std::string_view spelled(own->spelled);
        if (path == spelled || path == spelled.substr(0, spelled.size() - 1)) {
            directory = own;
            listedName = ".";
        }
    }
    if (directory != nullptr) return locateIn(*directory, listedName, out, withStatus);
    if (APIRET rc = takeApart(os2Path, lexical)) return rc;
    if (!lexical.below.empty()) {
        const std::size_t slash = lexical.below.rfind('/');
        const std::string_view below(lexical.below);
        if (HeldDirectory* parent = heldParent(lexical.driveLetter, below.substr(0, slash)))
            return locateIn(*parent, below.substr(slash + 1), out, withStatus);
    }
    out.directory = AT_FDCWD;
    out.key.assign(1, lexical.driveLetter);
    out.key += lexical.below;
    if (!withStatus) {
        out.name.clear();
        return NO_ERROR;
    }
    if (APIRET rc = resolvePath(os2Path, out.resolved)) return rc;
    out.name = out.resolved.linuxPath;
    return NO_ERROR;
}

namespace {

APIRET copyOut(std::string_view text, PSZ out, ULONG size) {
    if (text.size() + 1 > size) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return NO_ERROR;
}

}  // namespace

}  // namespace lx

APIRET LxQueryPlace(PCSZ pszPathName, PSZ pszPlace, ULONG cbPlace) {
    if (pszPathName == nullptr || pszPlace == nullptr) return ERROR_INVALID_PARAMETER;
    thread_local std::string place;
    std::string_view name;
    if (const lx::HeldDirectory* directory = lx::heldSpelling(pszPathName, name)) {
        place.assign({directory->driveLetter, ':'});
        place += directory->below;
        place += '/';
        place += name;
        return lx::copyOut(place, pszPlace, cbPlace);
    }
    lx::LexicalPath lexical;
    if (APIRET rc = lx::parsePath(pszPathName, lexical)) return rc;
    place.assign({lexical.driveLetter, ':'});
    place += lexical.below.empty() ? std::string_view("/") : std::string_view(lexical.below);
    return lx::copyOut(place, pszPlace, cbPlace);
}

namespace lx {

std::string descriptorPath(int fd, std::string_view name) {
    char text[32];
    std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd);
    std::string path(text);
    if (!name.empty()) {
        path += '/';
        path.append(name);
    }
    return path;
}

PinnedEntry::~PinnedEntry() {
    if (fd_ >= 0) ::close(fd_);
}

APIRET PinnedEntry::open(const Entry& entry) {
    fd_ = retryInterrupted(
        [&] { return ::openat(entry.directory, entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (fd_ < 0) return fromErrno(errno);
    if (retryInterrupted([&] { return statx(fd_, "", AT_EMPTY_PATH, kStatusMask, &status_); }) != 0)
        return fromErrno(errno);
    // Swapped since it was listed or looked at: whatever is there now was never checked.
    if (!sameInode(status_, entry.expected()) || ((status_.stx_mode ^ entry.expected().stx_mode) & S_IFMT) != 0)
        return ERROR_ACCESS_DENIED;
    atStep(LX_STEP_CHECKED, entry);
    return NO_ERROR;
}

ULONG PinnedEntry::storedAttributes() const {
    // Linux keeps no user attributes on a link.
    if (isLink()) return 0;
    return storedAttributesByPath(descriptorPath(fd_).c_str(), status_);
}

bool PinnedEntry::hasAttribute(const char* name) const {
    return !isLink() && getxattr(descriptorPath(fd_).c_str(), name, nullptr, 0) >= 0;
}

ssize_t PinnedEntry::attributeValue(const char* name, char* buffer, std::size_t size) const {
    if (isLink()) {
        errno = ENODATA;
        return -1;
    }
    return retryInterrupted([&] { return getxattr(descriptorPath(fd_).c_str(), name, buffer, size); });
}

// An O_PATH descriptor refuses attribute calls of its own; its /proc name reaches the very
// inode (the entry is no link, so nothing further is followed).
APIRET PinnedEntry::setAttribute(const char* name, const void* value, std::size_t size) const {
    if (isLink()) return ERROR_ACCESS_DENIED;
    if (retryInterrupted([&] { return setxattr(descriptorPath(fd_).c_str(), name, value, size, 0); }) != 0)
        return fromErrno(errno);
    return NO_ERROR;
}

APIRET PinnedEntry::setMode(mode_t mode) const {
    // A link has no permissions of its own to change.
    if (isLink()) return ERROR_ACCESS_DENIED;
#ifdef SYS_fchmodat2
    if (retryInterrupted([&] { return syscall(SYS_fchmodat2, fd_, "", mode, AT_EMPTY_PATH); }) == 0) return NO_ERROR;
    if (errno != ENOSYS) return fromErrno(errno);
#endif
    if (retryInterrupted([&] { return ::chmod(descriptorPath(fd_).c_str(), mode); }) != 0) return fromErrno(errno);
    return NO_ERROR;
}

// An O_PATH descriptor takes stamps with AT_EMPTY_PATH on newer kernels; elsewhere its /proc
// name reaches the very inode. A call interrupted by a signal is made again.
APIRET PinnedEntry::setTimes(const timespec stamps[2]) const {
    if (retryInterrupted([&] { return faulted(LX_FAULT_STAMPS) ? -1 : utimensat(fd_, "", stamps, AT_EMPTY_PATH); }) ==
        0)
        return NO_ERROR;
    if (errno != EINVAL || isLink()) return fromErrno(errno);
    if (retryInterrupted([&] { return utimensat(AT_FDCWD, descriptorPath(fd_).c_str(), stamps, 0); }) != 0)
        return fromErrno(errno);
    return NO_ERROR;
}

namespace {

void runListingHook(const HeldDirectory& directory, const char* name) {
    if (listingHook == nullptr) return;
    char linuxPath[4096];
    const ssize_t length = readlink(descriptorPath(directory.fd).c_str(), linuxPath, sizeof linuxPath - 1);
    if (length <= 0) return;
    linuxPath[length] = '\0';
    listingHook(linuxPath, name, listingContext);
}

}  // namespace

void afterListing(const HeldDirectory& directory, const char* name) {
    // The next entry of the directory that a moved file lay in: that file is done with.
    if (moved.held == &directory) moved.bound = false;
    runListingHook(directory, name);
}

void afterQuery(const Entry& entry) {
    if (listingHook == nullptr) return;
    if (entry.held != nullptr) {
        runListingHook(*entry.held, entry.name.c_str());
        return;
    }
    const std::size_t slash = entry.name.rfind('/');
    if (slash == std::string::npos) return;
    const std::string directory = slash == 0 ? "/" : entry.name.substr(0, slash);
    listingHook(directory.c_str(), entry.name.c_str() + slash + 1, listingContext);
}

void atStep(int step, int directory, const char* name) {
    if (stepHook == nullptr) return;
    std::string path = "/";
    std::string_view last = name;
    if (directory != AT_FDCWD) {
        char linuxPath[4096];
        const ssize_t length = readlink(descriptorPath(directory).c_str(), linuxPath, sizeof linuxPath - 1);
        if (length <= 0) return;
        path.assign(linuxPath, std::size_t(length));
    } else if (const std::size_t slash = last.rfind('/'); slash != std::string_view::npos) {
        path.assign(last.substr(0, slash == 0 ? 1 : slash));
        last.remove_prefix(slash + 1);
    }
    const std::string lastName(last);
    stepHook(LxStep(step), path.c_str(), lastName.c_str(), stepContext);
}

void atStep(int step, const Entry& entry) { atStep(step, entry.directory, entry.name.c_str()); }

}  // namespace lx

void LxTestAtStep(LxStepHook hook, void* context) {
    lx::stepHook = hook;
    lx::stepContext = context;
}

void LxTestAfterListing(LxListingHook hook, void* context) {
    lx::listingHook = hook;
    lx::listingContext = context;
}
