// DosFindFirst, DosFindNext, DosFindClose: one entry per call, read from an open directory
// stream, each entry's status taken relative to it.
#include "platform/calls/internal.h"
#include "platform/names/wildcard.h"
#include "platform/trash/trash.h"
#include "platform/walk/held.h"
#include "platform/walk/paths.h"
#include "platform/walk/read_ahead.h"
#include "platform/walk/spelling.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// A directory read with getdents64 into a buffer of the search's own: none of the calls that
// fdopendir makes to check a descriptor that the layer has just opened itself.
class DirectoryStream {
public:
    explicit DirectoryStream(int fd) : fd_(fd), buffer_(new char[kBufferBytes]) {}
    ~DirectoryStream() {
        ahead_.reset();
        if (fd_ >= 0) ::close(fd_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;
    int fd() const { return fd_; }
    // Gives up the descriptor without closing it (and without reads ahead still made on it).
    int release() {
        if (ahead_) ahead_->end();
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // The next entry; nullptr at the end of the directory, or when it cannot be read further
    // (`error` then says why: a directory that cannot be read is not one that has ended).
    const struct dirent64* next() {
        if (offset_ >= size_) {
            if (ended_) return nullptr;
            // The names read ahead point into the buffer that is about to be read over.
            if (ahead_) ahead_->end();
            const ssize_t got = lx::retryInterrupted([&] { return getdents64(fd_, buffer_.get(), kBufferBytes); });
            if (got < 0) error_ = lx::fromErrno(errno);
            if (got <= 0) return nullptr;
            size_ = std::size_t(got);
            offset_ = 0;
            began_ = true;
        }
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.get() + offset_);
        offset_ += entry->d_reclen;
        return entry;
    }
    APIRET error() const { return error_; }

    // The directory's own two entries, and nothing after them, without reading it: for a
    // search of subdirectories in a directory known to hold none.
    void listDotsOnly(std::uint64_t inode) {
        std::size_t at = 0;
        for (const char* name : {".", ".."}) {
            auto* entry = reinterpret_cast<struct dirent64*>(buffer_.get() + at);
            const std::size_t length = offsetof(struct dirent64, d_name) + std::strlen(name) + 1;
            entry->d_ino = inode;
            entry->d_off = 0;
            entry->d_reclen = static_cast<unsigned short>((length + 7) & ~std::size_t(7));
            entry->d_type = DT_DIR;
            std::strcpy(entry->d_name, name);
            at += entry->d_reclen;
        }
        size_ = at;
        offset_ = 0;
        ended_ = true;
    }

    // True once after next() has read a new batch, whose first entry it has just returned.
    bool batchBegan() { return std::exchange(began_, false); }
    // Each entry of the batch, from the first on.
    template <typename Visit>
    void forEachInBatch(Visit visit) const {
        for (std::size_t at = 0; at < size_;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_.get() + at);
            visit(*entry);
            at += entry->d_reclen;
        }
    }
    // The slots of the batch's reads ahead, made on first use.
    lx::AheadBatch* ahead() {
        if (!ahead_) ahead_.reset(new (std::nothrow) lx::AheadBatch);
        return ahead_.get();
    }
    bool readingAhead() const { return ahead_ && ahead_->active(); }

private:
    static constexpr std::size_t kBufferBytes = 32 * 1024;
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;
    std::size_t offset_ = 0;
    APIRET error_ = NO_ERROR;
    bool began_ = false;
    bool ended_ = false;  // nothing follows what the buffer holds
    std::unique_ptr<lx::AheadBatch> ahead_;
};

// An open search holds its directory: what it lists is reached through its descriptor for as
// long as it stays open.
struct Search {
    std::unique_ptr<DirectoryStream> dir;
    lx::HeldDirectory* parent = nullptr;  // the held directory that listed this one, if any
    std::string pattern;
    bool exactOnly = false;  // a pattern without wildcards: only `chosen` is reported
    std::string chosen;
    ULONG attributes = 0;
    unsigned deviceMajor = 0;
    unsigned deviceMinor = 0;
    bool atDriveRoot = false;
    lx::HeldDirectory held;
    bool holding = false;
    // The batch read ahead: its slots are taken in order, from `aheadNext` on, and were
    // published at change counter `aheadGeneration`.
    std::size_t aheadNext = 0;
    std::size_t aheadCount = 0;
    unsigned long aheadGeneration = 0;

    Search() = default;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    ~Search();
};

bool sameInode(const struct statx& a, const struct statx& b) {
    return a.stx_ino == b.stx_ino && a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor;
}

// A walk searches each directory three times in a row (subdirectories, files, emptiness). The
// directory a search closed last while an outer search still holds its parent stays open, so
// that the next search of the same directory rewinds it instead of opening it again; it is
// taken only when it is the very directory (device and inode) that the name leads to now and
// that the parent listed. When the last search closes, it is closed too.
struct ParkedDirectory {
    char driveLetter = 0;
    std::string below;
    struct statx self {};
    int fd = -1;

    void drop() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};
thread_local ParkedDirectory parked;

}  // namespace

void lx::forgetParked() { parked.drop(); }

namespace {

Search::~Search() {
    if (!holding) return;
    lx::releaseDirectory(held);
    if (!lx::anyDirectoryHeld()) {
        parked.drop();
        return;
    }
    parked.drop();
    parked.driveLetter = held.driveLetter;
    parked.below = held.below;
    parked.self = held.self;
    parked.fd = dir->release();
}

// The parked descriptor of this directory, rewound; -1 when there is none to take.
int takeParked(char driveLetter, const std::string& below, const lx::Entry& entry, struct statx& opened) {
    if (parked.fd < 0 || parked.driveLetter != driveLetter || parked.below != below) return -1;
    if (!sameInode(parked.self, entry.expected()) || !sameInode(parked.self, entry.resolved.status)) return -1;
    // What the name leads to now, unless the status was read just now.
    if (entry.answeredFromListing) {
        struct statx now {};
        if (statx(entry.directory, entry.name.c_str(), AT_SYMLINK_NOFOLLOW, lx::kStatusMask, &now) != 0 ||
            !S_ISDIR(now.stx_mode) || !sameInode(parked.self, now))
            return -1;
    }
    if (lseek(parked.fd, 0, SEEK_SET) != 0) return -1;
    opened = parked.self;
    const int fd = parked.fd;
    parked.fd = -1;
    return fd;
}

constexpr ULONG kExcludingBits = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
constexpr ULONG kRequirableBits = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

// Slot 0 is never a handle, slot 1 is HDIR_SYSTEM, the rest are handed out by HDIR_CREATE.
// Each thread has its own searches: a handle is used by the thread that opened it.
thread_local std::vector<std::unique_ptr<Search>> searches(2);

bool isDotEntry(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// Hidden, system and directory entries come only when their bit is asked for; every
// MUST_HAVE_ bit is required.
bool attributesWanted(ULONG attributes, ULONG mask) {
    const ULONG required = (mask >> 8) & kRequirableBits;
    return (attributes & kExcludingBits & ~mask) == 0 && (attributes & required) == required;
}

// A volume is one drive: the subdirectory search stays on the file system it searches.
bool onAnotherVolume(const Search& search, const struct statx& status) {
    if (status.stx_dev_major != search.deviceMajor || status.stx_dev_minor != search.deviceMinor) return true;
    return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// While DELDIR keeps deleted files, the trash that keeps them is never walked into: the
// subdirectory search passes it over, and only a user who names it reaches it.
bool isKeptTrash(const Search& search, const char* name, const struct statx& status) {
    return lx::trashRequested() && lx::isOwnTrash(search.dir->fd(), name, status);
}

// What the entry's type, known from the directory alone, already rules out.
bool ruledOutByType(const Search& search, unsigned char type) {
    if (type == DT_UNKNOWN) return false;
    if (type == DT_DIR) return (search.attributes & FILE_DIRECTORY) == 0;
    return (search.attributes & MUST_HAVE_DIRECTORY) != 0;
}

void fill(const FILESTATUS3& status, std::string_view name, FILEFINDBUF3& out) {
    out.oNextEntryOffset = 0;
    out.fdateCreation = status.fdateCreation;
    out.ftimeCreation = status.ftimeCreation;
    out.fdateLastAccess = status.fdateLastAccess;
    out.ftimeLastAccess = status.ftimeLastAccess;
    out.fdateLastWrite = status.fdateLastWrite;
    out.ftimeLastWrite = status.ftimeLastWrite;
    out.cbFile = status.cbFile;
    out.cbFileAlloc = status.cbFileAlloc;
    out.attrFile = status.attrFile;
    out.cchName = UCHAR(name.size());
    std::memcpy(out.achName, name.data(), name.size());
    out.achName[name.size()] = '\0';
}

// "." and ".." are reported as OS/2 does, except at a drive's root, which has no parent.
bool nameWanted(const Search& search, const char* name) {
    if (isDotEntry(name) && (search.atDriveRoot || (search.attributes & FILE_DIRECTORY) == 0)) return false;
    if (search.exactOnly) return search.chosen == name;
    return lx::matchesWildcard(search.pattern, name);
}

// The status and attributes of "." and "..": the searched directory as it was opened, and
// the held directory that listed it; only a directory the user named looks at its parent.
bool dotStatus(Search& search, const char* name, struct statx& status, ULONG& stored) {
    lx::HeldDirectory& self = search.held;
    lx::HeldDirectory* directory = name[1] == '\0' ? &self : search.parent;
    if (directory == nullptr) {
        if (lx::retryInterrupted([&] { return statx(self.fd, name, AT_SYMLINK_NOFOLLOW, lx::kStatusMask, &status); }) !=
            0)
            return false;
        if (!self.storedUnneeded) stored = lx::storedAttributesAt(self.fd, name, status);
        return true;
    }
    status = directory->self;
    if (!self.storedUnneeded) stored = lx::ownStoredAttributes(*directory);
    return true;
}

// A mask that lets hidden and system entries through and requires none of hidden, system and
// archive decides nothing by user.DOSATTRIB.
bool storedBitsUnneeded(ULONG mask) {
    constexpr ULONG kStoredBits = FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
    return (mask & (FILE_HIDDEN | FILE_SYSTEM)) == (FILE_HIDDEN | FILE_SYSTEM) && ((mask >> 8) & kStoredBits) == 0;
}

APIRET statusCode(int error) {
    if (error == 0) return NO_ERROR;
    return error == ENOENT ? ERROR_FILE_NOT_FOUND : lx::fromErrno(error);
}

bool needsStatus(const Search& search, const struct dirent64& entry) {
    return !isDotEntry(entry.d_name) && !ruledOutByType(search, entry.d_type) && nameWanted(search, entry.d_name);
}

// When a batch has enough entries whose status the search reads, those statuses are read ahead
// by the helpers while the walk goes through the batch in order. A search that reads stored
// attributes as well, or looks for one name, reads each status itself.
void readAhead(Search& search) {
    search.aheadCount = 0;
    search.aheadNext = 0;
    if (!lx::readAheadOn() || !search.held.storedUnneeded || search.exactOnly || !lx::helpersFree()) return;
    std::size_t most = 0;
    search.dir->forEachInBatch([&](const struct dirent64& entry) {
        if (!isDotEntry(entry.d_name) && !ruledOutByType(search, entry.d_type)) ++most;
    });
    if (most < lx::kReadAheadLeast) return;
    lx::AheadBatch* batch = search.dir->ahead();
    if (batch == nullptr || !batch->reserve(most)) return;
    std::size_t wanted = 0;
    search.dir->forEachInBatch([&](const struct dirent64& entry) {
        if (!needsStatus(search, entry)) return;
        lx::AheadSlot& slot = batch->slot(wanted++);
        slot.name = entry.d_name;
        slot.holdable = entry.d_type == DT_REG;
    });
    if (wanted < lx::kReadAheadLeast) return;
    // Read before any status is: a status read before a change of this walk is never taken
    // for one read after it.
    search.aheadGeneration = lx::changeGeneration();
    if (batch->begin(search.dir->fd(), wanted)) search.aheadCount = wanted;
}

// True when the entry is the next one read ahead (so it is wanted and needs its status).
bool readAheadNext(Search& search, const struct dirent64& entry) {
    return search.aheadNext < search.aheadCount && search.dir->readingAhead() &&
           search.dir->ahead()->slot(search.aheadNext).name == entry.d_name;
}

// An entry's status: NO_ERROR, ERROR_FILE_NOT_FOUND for one gone since the directory was read,
// else the code of a status that cannot be read, which ends the search as a failure. Taken from
// the batch's reads ahead for the next entry read ahead; `generation` is then the change
// counter the status answers for: the present one, unless this walk has since made a change
// that could have reached the entry, which the status then must not be taken to have seen.
// `readHere` says that this thread read it just now.
APIRET entryStatus(Search& search, const struct dirent64& entry, bool ahead, struct statx& status,
                   unsigned long& generation, bool& readHere) {
    generation = lx::changeGeneration();
    readHere = true;
    if (!ahead) return statusCode(lx::readStatus(search.dir->fd(), entry.d_name, status));
    const int error = search.dir->ahead()->take(search.aheadNext++, status, readHere);
    if (!readHere && !lx::onlyNamesChangedSince(search.aheadGeneration)) generation = search.aheadGeneration;
    return statusCode(error);
}

// NO_ERROR with the next entry in `out`; ERROR_NO_MORE_FILES at the end of the directory; any
// other code when the directory or an entry's status cannot be read: the caller must not take
// that for the end.
APIRET nextMatch(Search& search, FILEFINDBUF3& out) {
    const int fd = search.dir->fd();
    lx::ListedEntry& listed = search.held.listed;
    while (const struct dirent64* entry = search.dir->next()) {
        if (search.dir->batchBegan()) readAhead(search);
        const bool ahead = readAheadNext(search, *entry);
        if (!ahead && (!nameWanted(search, entry->d_name) || ruledOutByType(search, entry->d_type))) continue;
        const struct statx& status = listed.status;
        ULONG stored = 0;
        unsigned long generation = lx::changeGeneration();
        bool readHere = true;
        const bool dot = isDotEntry(entry->d_name);
        if (dot) {
            if (!dotStatus(search, entry->d_name, listed.status, stored)) continue;
        } else if (const APIRET rc = entryStatus(search, *entry, ahead, listed.status, generation, readHere);
                   rc != NO_ERROR) {
            if (rc == ERROR_FILE_NOT_FOUND) continue;  // gone since the directory was read
            listed.name.clear();
            return rc;
        }
        if ((search.attributes & MUST_HAVE_DIRECTORY) &&
            (!S_ISDIR(status.stx_mode) || onAnotherVolume(search, status) ||
             isKeptTrash(search, entry->d_name, status))) {
            continue;
        }
        if (!dot && !search.held.storedUnneeded) {
            APIRET unreadable = NO_ERROR;
            stored = lx::storedAttributesAt(fd, entry->d_name, status, &unreadable);
            if (unreadable != NO_ERROR) {
                listed.name.clear();
                return unreadable;  // bits the search decides by cannot be told
            }
        }
        lx::fillStatus(status, stored, listed.record);
        listed.storedRead = !search.held.storedUnneeded;
        if (!attributesWanted(listed.record.attrFile, search.attributes)) continue;
        listed.name.assign(entry->d_name);
        listed.generation = generation;
        listed.readHere = readHere;
        search.held.recent = listed;
        fill(listed.record, entry->d_name, out);
        lx::afterListing(search.held, entry->d_name);
        return NO_ERROR;
    }
    listed.name.clear();
    return search.dir->error() != NO_ERROR ? search.dir->error() : ERROR_NO_MORE_FILES;
}

// "C:\DIR\*.TXT" -> "C:\DIR\" and "*.TXT"; "C:*" -> "C:" and "*"; "*" -> "." and "*".
// Returns the directory part.
std::string_view splitSpec(std::string_view spec, std::string& pattern) {
    const std::size_t separator = spec.find_last_of("\\/");
    if (separator != std::string_view::npos) {
        pattern.assign(spec.substr(separator + 1));
        return spec.substr(0, separator + 1);
    }
    if (spec.size() >= 2 && spec[1] == ':') {
        pattern.assign(spec.substr(2));
        return spec.substr(0, 2);
    }
    pattern.assign(spec);
    return ".";
}

// The status of a directory just opened; false, with the descriptor closed and errno kept,
// when it was not opened or its status cannot be read.
bool statusOfOpened(int fd, struct statx& opened) {
    if (fd < 0) return false;
    if (lx::retryInterrupted([&] { return statx(fd, "", AT_EMPTY_PATH, lx::kStatusMask, &opened); }) == 0) return true;
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
}

// A directory that a held directory listed is opened through that directory's descriptor,
// never through a link, and must be the very directory that was listed there: one swapped for
// another since is not searched, and nothing inside it is touched.
int openListed(char driveLetter, const std::string& below, const lx::Entry& entry, struct statx& opened) {
    if (!entry.resolved.exists || !S_ISDIR(entry.resolved.status.stx_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    if (const int fd = takeParked(driveLetter, below, entry, opened); fd >= 0) return fd;
    parked.drop();
    const int fd = lx::retryInterrupted(
        [&] { return ::openat(entry.directory, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (!statusOfOpened(fd, opened)) return -1;
    if (!sameInode(opened, entry.expected())) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// A name the user typed resolves as typed: links in its middle are followed. Searched again,
// it must still lead to the directory it led to before, else it is not searched.
int openTyped(const lx::Entry& entry, struct statx& opened) {
    if (!entry.resolved.exists) {
        errno = ENOENT;
        return -1;
    }
    const int fd = lx::retryInterrupted(
        [&] { return ::open(entry.resolved.linuxPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (!statusOfOpened(fd, opened)) return -1;
    if (!lx::stillTheTypedDirectory(entry.resolved.linuxPath, opened)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

bool matchesAsPattern(std::string_view typed, std::string_view entry) { return lx::matchesWildcard(typed, entry); }

// A pattern without wildcards names one entry: the one spelled so, else the one that differs
// only in letter case; several such entries make it ambiguous.
APIRET chooseExactEntry(int fd, Search& search) {
    const bool literal = (search.attributes & LX_FIND_LITERAL) != 0;
    if (!literal && search.pattern.find_first_of("*?") != std::string::npos) return NO_ERROR;
    search.exactOnly = true;
    // A literal name is the entry spelled so, or none: its `*` and `?` are characters. A status
    // that cannot be read (other than for want of the entry) is no "not found".
    if (literal) {
        struct stat status {};
        search.chosen = search.pattern;
        if (lx::retryInterrupted([&] { return fstatat(fd, search.pattern.c_str(), &status, AT_SYMLINK_NOFOLLOW); }) ==
            0)
            return NO_ERROR;
        return errno == ENOENT || errno == ENAMETOOLONG ? ERROR_FILE_NOT_FOUND : lx::fromErrno(errno);
    }
    switch (lx::chooseInDirectory(fd, search.pattern, matchesAsPattern, search.chosen)) {
    case lx::Spelling::One: return NO_ERROR;
    case lx::Spelling::Ambiguous: return ERROR_AMBIGUOUS_NAME;
    case lx::Spelling::None: return ERROR_FILE_NOT_FOUND;
    case lx::Spelling::Unreadable: return lx::fromErrno(errno);
    }
    return ERROR_FILE_NOT_FOUND;
}

// On the file systems whose directories count 2 links plus one for each subdirectory (ext2 to
// ext4, XFS, tmpfs), a directory with 2 holds no subdirectory, and the search for its
// subdirectories need not read it: a walk's leaves are then read once, not twice. On the others
// (btrfs counts 1, a network file system may count anything) the directory is read.
bool holdsNoSubdirectory(int fd, const struct statx& self) {
    if ((self.stx_mask & STATX_NLINK) == 0 || self.stx_nlink != 2) return false;
    struct Known {
        bool looked = false;
        unsigned major = 0;
        unsigned minor = 0;
        bool counts = false;
    };
    thread_local Known last;
    if (!last.looked || last.major != self.stx_dev_major || last.minor != self.stx_dev_minor) {
        struct statfs fs {};
        if (lx::retryInterrupted([&] { return fstatfs(fd, &fs); }) != 0) return false;
        const bool counts = fs.f_type == TMPFS_MAGIC || fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == XFS_SUPER_MAGIC;
        last = Known{true, self.stx_dev_major, self.stx_dev_minor, counts};
    }
    return last.counts;
}

// The directory part of a literal search of a --files0-from name: its held directory's
// spelling, with the name after it whole; else the pattern is split at its last separator.
std::string directoryOf(PCSZ spec, ULONG attributes, std::string& pattern) {
    const lx::HeldDirectory* listed = lx::listedDirectory();
    const std::string_view text(spec);
    if ((attributes & LX_FIND_LITERAL) != 0 && listed != nullptr && text.starts_with(listed->spelled)) {
        const std::string_view rest = text.substr(listed->spelled.size());
        if (!rest.empty() && rest.find('/') == std::string_view::npos) {
            pattern.assign(rest);
            return listed->spelled;
        }
    }
    return std::string(splitSpec(spec, pattern));
}

APIRET openSearch(PCSZ spec, ULONG attributes, Search& search) {
    const std::string directory = directoryOf(spec, attributes, search.pattern);
    if (search.pattern.empty()) return ERROR_FILE_NOT_FOUND;
    lx::LexicalPath lexical;
    if (APIRET rc = lx::parsePath(directory.c_str(), lexical)) return rc;
    lx::Entry entry;
    if (APIRET rc = lx::locate(directory.c_str(), entry)) return rc;
    if (!entry.resolved.exists) return ERROR_PATH_NOT_FOUND;
    // A directory its parent listed is that parent's directory and the name as listed.
    std::string& below = search.held.below;
    if (entry.held != nullptr && entry.name == ".") {
        below = entry.held->below;  // the directory of a --files0-from name itself
    } else if (entry.held != nullptr) {
        below = entry.held->below;
        below += '/';
        below += entry.name;
    } else {
        below = lexical.below;
    }
    struct statx& status = search.held.self;
    const int fd =
        entry.held != nullptr ? openListed(lexical.driveLetter, below, entry, status) : openTyped(entry, status);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? ERROR_PATH_NOT_FOUND : lx::fromErrno(errno);
    }
    search.dir = std::make_unique<DirectoryStream>(fd);
    search.parent = entry.name == "." ? nullptr : entry.held;
    // The status just read answers the walk's next query of this directory (before it removes
    // it), as a status query's would; the walk's searches read no stored bits.
    if (entry.held != nullptr && !entry.answeredFromListing && entry.held->storedUnneeded) {
        lx::ListedEntry& recent = entry.held->recent;
        recent.name = entry.name;
        recent.status = entry.resolved.status;
        lx::fillStatus(recent.status, 0, recent.record);
        recent.generation = lx::changeGeneration();
        recent.storedRead = false;
        recent.readHere = true;
    }
    // The parent's search has just read this directory's attributes with its listing.
    if (const lx::ListedEntry* listing = entry.held != nullptr ? &entry.held->listed : nullptr;
        listing != nullptr && listing->name == entry.name && listing->storedRead) {
        search.held.selfStored = listing->record.attrFile & (FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED);
        search.held.selfStoredRead = true;
    }
    search.deviceMajor = status.stx_dev_major;
    search.deviceMinor = status.stx_dev_minor;
    search.atDriveRoot = lexical.below.empty() && entry.held == nullptr;
    search.attributes = attributes;
    search.held.storedUnneeded = storedBitsUnneeded(attributes);
    search.held.driveLetter = lexical.driveLetter;
    search.held.driveRoot = lexical.driveRoot;
    const bool endsInSeparator = !directory.empty() && (directory.back() == '\\' || directory.back() == '/');
    search.held.spelled = endsInSeparator ? directory : std::string();
    search.held.fd = fd;
    lx::holdDirectory(search.held);
    search.holding = true;
    const APIRET rc = chooseExactEntry(fd, search);
    if (rc == NO_ERROR && !search.exactOnly && (attributes & MUST_HAVE_DIRECTORY) != 0 &&
        holdsNoSubdirectory(fd, status))
        search.dir->listDotsOnly(status.stx_ino);
    return rc;
}

Search* find(HDIR handle) {
    if (handle == 0 || handle >= searches.size()) return nullptr;
    return searches[handle].get();
}

HDIR freeHandle() {
    for (HDIR handle = 2; handle < searches.size(); ++handle) {
        if (!searches[handle]) return handle;
    }
    searches.emplace_back();
    return HDIR(searches.size() - 1);
}

}  // namespace

APIRET DosFindFirst(PCSZ pszFileSpec, HDIR* phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf, ULONG* pcFileNames,
                    ULONG ulInfoLevel) {
    if (pszFileSpec == nullptr || phdir == nullptr || pfindbuf == nullptr || pcFileNames == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (cbBuf < sizeof(FILEFINDBUF3)) return ERROR_BUFFER_OVERFLOW;
    HDIR handle = *phdir;
    if (handle == HDIR_CREATE) {
        handle = freeHandle();
    } else if (handle != HDIR_SYSTEM && find(handle) == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    // A handle given again starts a new search in place of its old one.
    auto search = std::make_unique<Search>();
    searches[handle].reset();
    APIRET rc = openSearch(pszFileSpec, flAttribute, *search);
    if (rc == NO_ERROR) rc = nextMatch(*search, *static_cast<FILEFINDBUF3*>(pfindbuf));
    // No match at all is "not found", as on OS/2; a directory that cannot be read keeps its code.
    if (rc == ERROR_NO_MORE_FILES) rc = ERROR_FILE_NOT_FOUND;
    if (rc != NO_ERROR) return rc;
    searches[handle] = std::move(search);
    *phdir = handle;
    *pcFileNames = 1;
    return NO_ERROR;
}

APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbBuf, ULONG* pcFileNames) {
    Search* search = find(hDir);
    if (search == nullptr) return ERROR_INVALID_HANDLE;
    if (pfindbuf == nullptr || pcFileNames == nullptr) return ERROR_INVALID_PARAMETER;
    if (cbBuf < sizeof(FILEFINDBUF3)) return ERROR_BUFFER_OVERFLOW;
    if (const APIRET rc = nextMatch(*search, *static_cast<FILEFINDBUF3*>(pfindbuf)); rc != NO_ERROR) {
        *pcFileNames = 0;
        return rc;
    }
    *pcFileNames = 1;
    return NO_ERROR;
}

APIRET DosFindClose(HDIR hDir) {
    if (find(hDir) == nullptr) return ERROR_INVALID_HANDLE;
    searches[hDir].reset();
    return NO_ERROR;
}
