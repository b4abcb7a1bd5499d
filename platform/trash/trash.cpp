// The freedesktop.org Trash: which trash takes a file, making it when it is missing, and moving
// the file into it with its .trashinfo, so that trash-list, trash-restore and every desktop's
// file manager see it. Every step is taken relative to an open directory; no trash directory is
// ever reached through a link.
#include "platform/trash/trash.h"

#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/calls/times.h"
#include "platform/testhooks.h"
#include "platform/walk/held.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace lx {

namespace {

constexpr unsigned kTrashMask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_MNT_ID;
constexpr int kMaxDepth = 4096;        // directories climbed to find a mount's top directory
constexpr int kMaxNumber = 10000;      // numbered names tried when a name is taken in the trash
constexpr std::size_t kNameMax = 255;  // bytes of one name on Linux
constexpr std::string_view kInfoSuffix = ".trashinfo";

struct EntryId {
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    unsigned long long ino = 0;
    bool operator==(const EntryId&) const = default;
};

EntryId idOf(const struct statx& status) { return {status.stx_dev_major, status.stx_dev_minor, status.stx_ino}; }

// A mount, by the id the kernel gives it where it reports one, else by its file system's device.
// Two mounts of one file system (a bind mount) are two mounts: rename(2) cannot cross them.
struct Mount {
    bool hasId = false;
    unsigned long long id = 0;
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    bool operator==(const Mount& other) const {
        if (hasId && other.hasId) return id == other.id;
        return devMajor == other.devMajor && devMinor == other.devMinor;
    }
};

Mount mountOf(const struct statx& status) {
    return {(status.stx_mask & STATX_MNT_ID) != 0, status.stx_mnt_id, status.stx_dev_major, status.stx_dev_minor};
}

// Every call on the way into the trash is made again when a signal interrupts it.
int openAt(int directory, const char* name, int flags, mode_t mode = 0) {
    return lx::retryInterrupted([&] { return openat(directory, name, flags, mode); });
}

bool statusOf(int fd, struct statx& out) {
    return lx::retryInterrupted([&] { return statx(fd, "", AT_EMPTY_PATH, kTrashMask, &out); }) == 0;
}

// Whether a trash can take the file: Yes; No, its file system has none that can be used; or
// Failed, a call on the way failed for another reason, and the file must stay where it is.
enum class Usable { Yes, No, Failed };

// What the errno of making or opening a trash directory says: a read-only file system, one
// this user may not write to, or a link or a file in the way, has no usable trash there.
Usable usableAfter(int error) {
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENOTDIR:
    case EXDEV:
    case EOPNOTSUPP: return Usable::No;
    default: return Usable::Failed;
    }
}

// The first of two trashes that can be used; else Failed when either failed, else No.
Usable eitherOf(Usable first, Usable second) {
    if (first == Usable::Yes || second == Usable::Yes) return Usable::Yes;
    return first == Usable::Failed || second == Usable::Failed ? Usable::Failed : Usable::No;
}

bool isMountRoot(const struct statx& status) {
    return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// Where a directory lies: its mount, the mount's top directory, and every directory from it up
// to the top.
struct Place {
    bool valid = false;
    EntryId directory;
    Mount mount;
    Descriptor top;  // O_PATH
    EntryId topId;
    std::vector<EntryId> chain;  // the directory, its parent, ..., the top directory
    std::string path;            // the directory's Linux path, as the kernel names it
};

// The directory is the top of its mount when the kernel says so, when it is its own parent
// (the root), or when its parent lies on another mount.
bool isTopOf(int directory, const struct statx& status) {
    if (isMountRoot(status)) return true;
    Descriptor parent(openAt(directory, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct statx above {};
    if (!parent.valid() || !statusOf(parent.get(), above)) return false;
    return idOf(above) == idOf(status) || !(mountOf(above) == mountOf(status));
}

// The kernel's own name of an open directory; links in the way the caller came are resolved.
std::string pathOfDescriptor(int fd, std::string_view fallback) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string path(PATH_MAX, '\0');
    const ssize_t length = lx::retryInterrupted([&] { return readlink(link, path.data(), path.size()); });
    constexpr std::string_view kDeleted = " (deleted)";
    if (length > 0 && std::size_t(length) < path.size() && path[0] == '/') {
        path.resize(std::size_t(length));
        if (!path.ends_with(kDeleted)) return path;
    }
    return std::string(fallback);
}

// Climbs by "..", which no link can redirect, until the top of the directory's mount.
bool findPlace(int directory, struct statx here, const std::string& path, Place& place) {
    Descriptor current(openAt(directory, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) return false;
    place.chain.clear();
    place.directory = idOf(here);
    place.mount = mountOf(here);
    for (int depth = 0;; ++depth) {
        if (depth == kMaxDepth) return false;
        place.chain.push_back(idOf(here));
        if (isMountRoot(here)) break;
        Descriptor parent(openAt(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct statx above {};
        if (!parent.valid() || !statusOf(parent.get(), above)) return false;
        if (idOf(above) == idOf(here) || !(mountOf(above) == place.mount)) break;
        current.reset(parent.release());
        here = above;
    }
    place.topId = idOf(here);
    place.top.reset(current.release());
    place.path = path;
    place.valid = true;
    return true;
}

// The last `levels` components of an absolute path; false when it has fewer.
bool lastComponents(const std::string& path, std::size_t levels, std::string& out) {
    std::size_t start = path.size();
    for (std::size_t i = 0; i < levels; ++i) {
        if (start == 0) return false;
        const std::size_t slash = path.rfind('/', start - 1);
        if (slash == std::string::npos || slash + 1 == start) return false;
        start = slash;
    }
    out = levels == 0 ? std::string() : path.substr(start + 1);
    return true;
}

// The trash that takes the files of one place.
struct Trash {
    bool valid = false;
    bool home = false;
    Mount mount;
    EntryId top;
    std::string homePath;  // the home trash's path this was chosen with
    EntryId root;          // the trash directory itself
    Descriptor files;
    Descriptor info;
};

// The home trash: $XDG_DATA_HOME/Trash, by default ~/.local/share/Trash. A relative
// XDG_DATA_HOME is no base directory and is ignored.
std::string homeTrashPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/Trash";
    return {};
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The mount the home trash lies on, or will lie on once it is made: that of its nearest
// directory that exists.
Usable homeTrashMount(const std::string& path, Mount& out) {
    std::string probe = path;
    for (;;) {
        struct statx status {};
        if (lx::retryInterrupted([&] { return statx(AT_FDCWD, probe.c_str(), 0, kTrashMask, &status); }) == 0) {
            out = mountOf(status);
            return S_ISDIR(status.stx_mode) ? Usable::Yes : Usable::No;
        }
        if (errno != ENOENT) return usableAfter(errno);
        if (probe == "/") return Usable::No;
        probe = parentOf(probe);
    }
}

// The base directories above the home trash are made with mode 0700 when missing, as base
// directories are.
void makeDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (lx::retryInterrupted([&] { return mkdir(prefix.c_str(), 0700); }) != 0 && errno != EEXIST) return;
        if (slash == std::string::npos) return;
    }
}

// Whether a trash's directories must be closed to group and others: those at the top of a mount,
// which every user of it can reach. The home trash is the user's own, whatever its mode (as
// GLib and trash-cli take it; mkdir -p makes it 0755).
enum class Privacy { Required, OwnerOnly };

// A directory of a trash: made with mode 0700 when missing, never reached through a link, and
// used only when it is a directory of the user who trashes, on the file's own mount, and (at the
// top of a mount) one that neither group nor others can enter, read or write: what lies in a
// trash is private.
Usable openTrashDirectory(int parent, const char* name, const Mount& mount, Privacy privacy, Descriptor& out,
                          EntryId* id = nullptr) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (faulted(LX_FAULT_TRASH)) return usableAfter(errno);
    int fd = openAt(parent, name, flags);
    if (fd < 0 && errno == ENOENT) {
        if (lx::retryInterrupted([&] { return mkdirat(parent, name, 0700); }) != 0 && errno != EEXIST)
            return usableAfter(errno);
        fd = openAt(parent, name, flags);
    }
    if (fd < 0) return usableAfter(errno);
    out.reset(fd);
    struct statx status {};
    if (!statusOf(fd, status)) return Usable::Failed;
    if (!S_ISDIR(status.stx_mode) || status.stx_uid != geteuid()) return Usable::No;
    if (privacy == Privacy::Required && (status.stx_mode & 077) != 0) return Usable::No;
    if (!(mountOf(status) == mount)) return Usable::No;
    if (id != nullptr) *id = idOf(status);
    return Usable::Yes;
}

Usable openTrashAt(int parent, const char* name, const Place& place, Privacy privacy, Trash& trash) {
    Descriptor root;
    Usable usable = openTrashDirectory(parent, name, place.mount, privacy, root, &trash.root);
    if (usable == Usable::Yes) usable = openTrashDirectory(root.get(), "files", place.mount, privacy, trash.files);
    if (usable == Usable::Yes) usable = openTrashDirectory(root.get(), "info", place.mount, privacy, trash.info);
    return usable;
}

// `onHomeFileSystem` says whether the place lies on the file system of the home trash: a file
// there goes into the home trash or into none, never into a trash at the top of a mount.
Usable openHomeTrash(const Place& place, const std::string& path, Trash& trash, bool& onHomeFileSystem) {
    onHomeFileSystem = false;
    if (path.empty()) return Usable::No;
    Mount mount;
    if (const Usable usable = homeTrashMount(path, mount); usable != Usable::Yes) return usable;
    onHomeFileSystem = mount.devMajor == place.mount.devMajor && mount.devMinor == place.mount.devMinor;
    if (!(mount == place.mount)) return Usable::No;
    const std::string dataHome = parentOf(path);
    Descriptor parent(openAt(AT_FDCWD, dataHome.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid() && errno == ENOENT) {
        makeDirectories(dataHome);
        parent.reset(openAt(AT_FDCWD, dataHome.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!parent.valid()) return usableAfter(errno);
    return openTrashAt(parent.get(), "Trash", place, Privacy::OwnerOnly, trash);
}

std::string uidText() { return std::to_string(geteuid()); }

// $topdir/.Trash/$uid when .Trash is a real directory (not a link) with the sticky bit, so that
// no user can take another's; else $topdir/.Trash-$uid.
Usable openTopTrash(const Place& place, Trash& trash) {
    const int top = place.top.get();
    Descriptor shared(openAt(top, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct statx status {};
    Usable inShared = Usable::No;
    if (shared.valid() && statusOf(shared.get(), status) && S_ISDIR(status.stx_mode) &&
        (status.stx_mode & S_ISVTX) != 0 && mountOf(status) == place.mount) {
        inShared = openTrashAt(shared.get(), uidText().c_str(), place, Privacy::Required, trash);
        if (inShared == Usable::Yes) return Usable::Yes;
    }
    return eitherOf(inShared, openTrashAt(top, (".Trash-" + uidText()).c_str(), place, Privacy::Required, trash));
}

Place place;
Trash trash;

// The last number given to a name that was taken in the trash: a tree with the same names in
// many directories then costs one try per file, not one for every earlier file of that name.
std::unordered_map<std::string, int> lastNumbers;
constexpr std::size_t kNumbersKept = 4096;

// The trash for the place just located: the one kept from the last file when it is the same
// place, else found anew (the home trash first, then the top directory's).
Usable trashFor(bool reuse) {
    const std::string homePath = homeTrashPath();
    if (reuse && trash.valid && trash.mount == place.mount && trash.top == place.topId && trash.homePath == homePath)
        return Usable::Yes;
    trash.valid = false;
    lastNumbers.clear();
    trash.mount = place.mount;
    trash.top = place.topId;
    trash.homePath = homePath;
    bool onHomeFileSystem = false;
    const Usable home = openHomeTrash(place, homePath, trash, onHomeFileSystem);
    trash.home = home == Usable::Yes;
    // A home trash that failed is not replaced by another: the file stays where it is.
    const Usable usable = home != Usable::No || onHomeFileSystem ? home : openTopTrash(place, trash);
    trash.valid = usable == Usable::Yes;
    return usable;
}

bool keepsUnescaped(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::strchr("-_.!~*'()/", c) != nullptr;
}

// The original place as the .trashinfo format wants it: every byte but the
// unreserved characters of a URI and the slash escaped as %XX, so that no name can break a line.
std::string escaped(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != 0 && keepsUnescaped(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    const std::lock_guard<std::mutex> turn(zoneTurn());
    if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The name in the trash: the file's own, then with .2, .3, ...; cut (never inside a UTF-8
// character) so that the info file's name still fits.
std::string trashName(std::string_view name, int number) {
    std::string suffix;
    if (number > 1) suffix.append(1, '.').append(std::to_string(number));
    const std::size_t room = kNameMax - kInfoSuffix.size() - suffix.size();
    std::size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    if (keep == 0) keep = std::min(name.size(), room);
    return std::string(name.substr(0, keep)) + suffix;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(std::size_t(written));
    }
    return true;
}

int renameNoReplace(int fromDirectory, const char* from, int toDirectory, const char* to) {
    return lx::retryInterrupted([&] { return renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE); });
}

// One rename that never replaces a name in files/. Where the file system cannot promise that,
// the name is looked at first: files/ belongs to this user alone.
int renameIntoFiles(int directory, const char* name, int files, const char* newName) {
    if (renameNoReplace(directory, name, files, newName) == 0) return 0;
    if (errno != EINVAL) return errno;
    struct statx status {};
    if (lx::retryInterrupted([&] { return statx(files, newName, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &status); }) == 0)
        return EEXIST;
    return lx::retryInterrupted([&] { return renameat(directory, name, files, newName); }) == 0 ? 0 : errno;
}

// An info file whose entry did not go into files/ goes again.
void removeInfo(const char* name) {
    lx::retryInterrupted([&] { return unlinkat(trash.info.get(), name, 0); });
}

// What the name in files/ holds now is the entry that was checked; anything else the name held
// when it was moved goes back where it came from, and its info file with it.
Trashed checkMoved(int directory, const char* name, const struct statx& entry, const std::string& candidate,
                   const std::string& infoName) {
    atStep(LX_STEP_RENAMED, trash.files.get(), candidate.c_str());
    struct statx moved {};
    if (retryInterrupted([&] {
            return statx(trash.files.get(), candidate.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &moved);
        }) == 0 &&
        sameInode(moved, entry))
        return Trashed::Moved;
    if (renameNoReplace(trash.files.get(), candidate.c_str(), directory, name) == 0) removeInfo(infoName.c_str());
    return Trashed::Changed;
}

// Claims a name with its info file, then moves the entry there; the info file goes again when
// the move fails.
Trashed moveInto(int directory, const char* name, const struct statx& entry, const std::string& original) {
    const std::string text = "[Trash Info]\nPath=" + escaped(original) + "\nDeletionDate=" + deletionDate() + "\n";
    if (lastNumbers.size() > kNumbersKept) lastNumbers.clear();
    const auto last = lastNumbers.find(name);
    const int first = last == lastNumbers.end() ? 1 : last->second + 1;
    for (int number = first; number < first + kMaxNumber; ++number) {
        const std::string candidate = trashName(name, number);
        const std::string infoName = candidate + std::string(kInfoSuffix);
        Descriptor info(
            openAt(trash.info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!info.valid()) {
            if (errno == EEXIST) continue;
            return errno == EROFS ? Trashed::NoTrash : Trashed::Failed;
        }
        const bool written = writeAll(info.get(), text);
        const bool closed = ::close(info.release()) == 0;
        if (!written || !closed) {
            removeInfo(infoName.c_str());
            return Trashed::Failed;
        }
        const int error = renameIntoFiles(directory, name, trash.files.get(), candidate.c_str());
        if (error == 0) {
            const Trashed moved = checkMoved(directory, name, entry, candidate, infoName);
            if (moved == Trashed::Moved && number > 1) lastNumbers[name] = number;
            return moved;
        }
        removeInfo(infoName.c_str());
        if (error == ENOENT) return Trashed::Gone;  // since it was checked
        if (error != EEXIST) return Trashed::Failed;
    }
    return Trashed::Failed;
}

// The file's original place as its info file records it: absolute in the home trash, relative
// to the top directory in a trash there.
bool originalPlace(const char* name, std::string& out) {
    if (trash.home)
        out = place.path;
    else if (!lastComponents(place.path, place.chain.size() - 1, out))
        return false;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return true;
}

}  // namespace

bool trashRequested() {
    const char* value = walkEnvironment(WalkVariable::Trash);
    return value != nullptr && value[0] != '\0';
}

// The place, the trash and its numbers are the process's: the threads of a walk move their
// files into the trash one at a time, so that no two ever take the same name there.
std::mutex trashTurn;

Trashed moveToTrash(int directory, const char* name, const struct statx& entry, std::string_view directoryPath) {
    if (S_ISDIR(entry.stx_mode)) return Trashed::Changed;
    const std::lock_guard<std::mutex> turn(trashTurn);
    struct statx here {};
    if (!statusOf(directory, here)) return Trashed::Failed;
    // The place of the last file's directory is kept; a directory made since under a number
    // that a removed one had is told apart by its path.
    const std::string path = pathOfDescriptor(directory, directoryPath);
    if (path.empty() || path[0] != '/') return Trashed::Failed;
    const bool samePlace =
        place.valid && place.directory == idOf(here) && place.mount == mountOf(here) && place.path == path;
    if (!samePlace && !findPlace(directory, here, path, place)) {
        place.valid = false;
        return Trashed::Failed;
    }
    // A trash kept from an earlier file may have been emptied or removed since: on failure it is
    // found anew once.
    Trashed result = Trashed::Failed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Usable usable = trashFor(attempt == 0);
        if (usable != Usable::Yes) return usable == Usable::No ? Trashed::NoTrash : Trashed::Failed;
        // Deleting inside the very trash that would take the file is deleting it for good.
        if (std::find(place.chain.begin(), place.chain.end(), trash.root) != place.chain.end()) return Trashed::NoTrash;
        std::string original;
        if (!originalPlace(name, original)) return Trashed::Failed;
        result = moveInto(directory, name, entry, original);
        if (result != Trashed::Failed) return result;
        trash.valid = false;
    }
    return result;
}

bool isOwnTrash(int directory, const char* name, const struct statx& entry) {
    const std::string_view entryName(name);
    if (entryName == "Trash") {
        const std::string path = homeTrashPath();
        if (path.empty()) return false;
        struct statx home {};
        const auto query = [&] { return statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO, &home); };
        return lx::retryInterrupted(query) == 0 && idOf(home) == idOf(entry);
    }
    const bool shared = entryName == ".Trash" && (entry.stx_mode & S_ISVTX) != 0;
    if (!shared && entryName != ".Trash-" + uidText()) return false;
    struct statx here {};
    return statusOf(directory, here) && isTopOf(directory, here);
}

}  // namespace lx
