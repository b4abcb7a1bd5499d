// DosFindFirst, DosFindNext, DosFindClose: one entry per call, read from an open directory
// stream, each entry's status taken relative to it.
#include "platform/internal.h"
#include "platform/spelling.h"
#include "platform/trash.h"
#include "platform/wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

struct Search {
    std::unique_ptr<DIR, DirCloser> dir;
    std::string directory;  // Linux path of the searched directory
    std::string pattern;
    bool exactOnly = false;  // a pattern without wildcards: only `chosen` is reported
    std::string chosen;
    ULONG attributes = 0;
    unsigned deviceMajor = 0;
    unsigned deviceMinor = 0;
    bool atDriveRoot = false;
    std::string entryPath;  // the directory, then each entry's name in turn
};

constexpr ULONG kExcludingBits = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
constexpr ULONG kRequirableBits = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

// Slot 0 is never a handle, slot 1 is HDIR_SYSTEM, the rest are handed out by HDIR_CREATE.
std::vector<std::unique_ptr<Search>> searches(2);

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
    return lx::trashRequested() && lx::isOwnTrash(dirfd(search.dir.get()), name, status);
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
    // A name with a backslash cannot be addressed: the path built from it names another file.
    if (std::strchr(name, '\\') != nullptr) return false;
    if (search.exactOnly) return search.chosen == name;
    return lx::matchesWildcard(search.pattern, name);
}

bool nextMatch(Search& search, FILEFINDBUF3& out) {
    while (const dirent* entry = readdir(search.dir.get())) {
        if (!nameWanted(search, entry->d_name) || ruledOutByType(search, entry->d_type)) continue;
        struct statx status {};
        if (statx(dirfd(search.dir.get()), entry->d_name, AT_SYMLINK_NOFOLLOW, lx::kStatusMask, &status) != 0) {
            continue;  // gone since the directory was read
        }
        if ((search.attributes & MUST_HAVE_DIRECTORY) &&
            (!S_ISDIR(status.stx_mode) || onAnotherVolume(search, status) || isKeptTrash(search, entry->d_name, status))) {
            continue;
        }
        search.entryPath.resize(search.directory.size());
        search.entryPath += entry->d_name;
        FILESTATUS3 fileStatus {};
        lx::fillStatus(status, lx::storedAttributesAt(dirfd(search.dir.get()), entry->d_name, search.entryPath.c_str()),
                       fileStatus);
        if (!attributesWanted(fileStatus.attrFile, search.attributes)) continue;
        fill(fileStatus, entry->d_name, out);
        return true;
    }
    return false;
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

bool matchesAsPattern(std::string_view typed, std::string_view entry) {
    return lx::matchesWildcard(typed, entry);
}

// A pattern without wildcards names one entry: the one spelled so, else the one that differs
// only in letter case; several such entries make it ambiguous.
APIRET chooseExactEntry(int fd, Search& search) {
    if (search.pattern.find_first_of("*?") != std::string::npos) return NO_ERROR;
    search.exactOnly = true;
    switch (lx::chooseInDirectory(fd, search.pattern, matchesAsPattern, search.chosen)) {
    case lx::Spelling::One: return NO_ERROR;
    case lx::Spelling::Ambiguous: return ERROR_AMBIGUOUS_NAME;
    case lx::Spelling::None: return ERROR_FILE_NOT_FOUND;
    }
    return ERROR_FILE_NOT_FOUND;
}

APIRET openSearch(PCSZ spec, ULONG attributes, Search& search) {
    const std::string directory(splitSpec(spec, search.pattern));
    if (search.pattern.empty()) return ERROR_FILE_NOT_FOUND;
    lx::ResolvedPath resolved;
    if (APIRET rc = lx::resolvePath(directory.c_str(), resolved)) return rc;
    if (!resolved.exists) return ERROR_PATH_NOT_FOUND;
    const int fd = ::open(resolved.linuxPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : lx::fromErrno(errno);
    search.dir.reset(fdopendir(fd));
    if (!search.dir) {
        const int error = errno;
        ::close(fd);
        return lx::fromErrno(error);
    }
    struct statx status {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &status) != 0) return lx::fromErrno(errno);
    search.deviceMajor = status.stx_dev_major;
    search.deviceMinor = status.stx_dev_minor;
    search.atDriveRoot = resolved.linuxPath == resolved.driveRoot;
    search.attributes = attributes;
    search.directory = resolved.linuxPath;
    if (search.directory.back() != '/') search.directory += '/';
    search.entryPath = search.directory;
    return chooseExactEntry(fd, search);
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

APIRET DosFindFirst(PCSZ pszFileSpec, HDIR* phdir, ULONG flAttribute, PVOID pfindbuf, ULONG cbBuf,
                    ULONG* pcFileNames, ULONG ulInfoLevel) {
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
    if (rc == NO_ERROR && !nextMatch(*search, *static_cast<FILEFINDBUF3*>(pfindbuf))) rc = ERROR_FILE_NOT_FOUND;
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
    if (!nextMatch(*search, *static_cast<FILEFINDBUF3*>(pfindbuf))) {
        *pcFileNames = 0;
        return ERROR_NO_MORE_FILES;
    }
    *pcFileNames = 1;
    return NO_ERROR;
}

APIRET DosFindClose(HDIR hDir) {
    if (find(hDir) == nullptr) return ERROR_INVALID_HANDLE;
    searches[hDir].reset();
    return NO_ERROR;
}
