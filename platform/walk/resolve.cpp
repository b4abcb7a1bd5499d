// resolvePath: an OS/2 path onto the Linux file system. Names are case-insensitive and
// case-preserving, as on OS/2: a component spelled as on disk costs nothing extra (the whole
// path is looked up with one statx); only a component that is not found as spelled makes the
// layer look for another spelling of it.
#include "platform/calls/internal.h"
#include "platform/names/characters.h"
#include "platform/walk/paths.h"
#include "platform/walk/spelling.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace lx {
namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool statEntry(const std::string& path, struct statx& status) {
    return retryInterrupted([&] { return statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kStatusMask, &status); }) ==
           0;
}

// A name with few letters has few spellings: trying each of them, in byte order (capitals
// sort first), is cheaper than reading a large directory, and a temporary name such as
// 50907001.tmp is looked up this way on every move.
constexpr int kProbeLetters = 4;

// Every other spelling is tried, so that a second one is noticed.
Spelling probeSpellings(const std::string& directory, std::string_view name, std::string& found) {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (isAsciiLetter(name[i])) letters.push_back(i);
    }
    const unsigned count = 1u << letters.size();
    std::string spelling(name);
    struct statx status {};
    SpellingChoice choice(name);
    for (unsigned mask = 0; mask < count; ++mask) {
        for (std::size_t j = 0; j < letters.size(); ++j) {
            const bool small = (mask >> (letters.size() - 1 - j)) & 1u;
            spelling[letters[j]] = small ? lower(name[letters[j]]) : upper(name[letters[j]]);
        }
        if (spelling == name) continue;
        if (statEntry(joinLinux(directory, spelling), status)) {
            choice.consider(spelling);
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return Spelling::Unreadable;  // a spelling that cannot be looked at is not absent
        }
    }
    found = choice.chosen();
    return choice.result();
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

// The one entry of the directory whose name differs from `name` only in letter case.
// ERROR_FILE_NOT_FOUND when there is none, ERROR_AMBIGUOUS_NAME when there are several.
APIRET findOtherSpelling(const std::string& directory, std::string_view name, std::string& found) {
    // A literal name means its own spelling only.
    if (exactSpellingOnly()) return ERROR_FILE_NOT_FOUND;
    // Only a name whose other spellings are all ASCII can have them tried one by one.
    const bool ascii = spellingsAreAscii(name);
    int letters = 0;
    for (char c : name) letters += isAsciiLetter(c) ? 1 : 0;
    if (ascii && letters == 0) return ERROR_FILE_NOT_FOUND;
    Spelling spelling = Spelling::None;
    if (ascii && letters <= kProbeLetters) {
        spelling = probeSpellings(directory, name, found);
    } else {
        std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
        if (!dir) return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : fromErrno(errno);
        SpellingChoice choice(name);
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(dir.get());
            if (entry == nullptr) break;
            const std::string_view candidate(entry->d_name);
            if (equalIgnoringCase(candidate, name)) choice.consider(candidate);
        }
        // readdir says a read error only through errno: a directory that cannot be read does
        // not hold "no such name".
        if (errno != 0) return fromErrno(errno);
        found = choice.chosen();
        spelling = choice.result();
    }
    switch (spelling) {
    case Spelling::One: return NO_ERROR;
    case Spelling::Ambiguous: return ERROR_AMBIGUOUS_NAME;
    case Spelling::None: return ERROR_FILE_NOT_FOUND;
    case Spelling::Unreadable: return fromErrno(errno);
    }
    return ERROR_FILE_NOT_FOUND;
}

namespace {

// A component in the middle of a path must be a directory; a link to one is followed there,
// as the shell would.
bool isDirectoryOnTheWay(const std::string& path, const struct statx& status) {
    if (S_ISDIR(status.stx_mode)) return true;
    if (!S_ISLNK(status.stx_mode)) return false;
    struct statx target {};
    return retryInterrupted([&] { return statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &target); }) == 0 &&
           S_ISDIR(target.stx_mode);
}

// The directory that holds the last component, when it exists as spelled: then only the last
// component needs another spelling (the usual case of a name about to be made).
bool parentExists(const std::string& linuxPath, std::string& parent) {
    parent = linuxPath.substr(0, linuxPath.rfind('/'));
    if (parent.empty()) parent.assign(1, '/');
    struct statx status {};
    return retryInterrupted([&] { return statx(AT_FDCWD, parent.c_str(), 0, STATX_TYPE, &status); }) == 0 &&
           S_ISDIR(status.stx_mode);
}

// The slow way, one component after the other, when the path as spelled was not found.
APIRET resolveEachComponent(const LexicalPath& lexical, ResolvedPath& out) {
    std::string path = lexical.driveRoot;
    const std::vector<std::string_view> components = componentsOf(lexical);
    if (components.empty()) return ERROR_PATH_NOT_FOUND;  // the drive's root is missing
    std::size_t first = 0;
    if (parentExists(out.linuxPath, path)) {
        first = components.size() - 1;
    } else {
        path = lexical.driveRoot;
    }
    for (std::size_t i = first; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        const std::string_view name = components[i];
        std::string candidate = joinLinux(path, name);
        if (!statEntry(candidate, out.status)) {
            if (errno == ENOTDIR) return ERROR_PATH_NOT_FOUND;
            if (errno != ENOENT) return fromErrno(errno);
            std::string other;
            const APIRET rc = findOtherSpelling(path, name, other);
            if (rc == ERROR_FILE_NOT_FOUND) {
                if (!last) return ERROR_PATH_NOT_FOUND;
                out.linuxPath = std::move(candidate);
                return NO_ERROR;
            }
            if (rc != NO_ERROR) return rc;
            candidate = joinLinux(path, other);
            if (!statEntry(candidate, out.status)) return last ? fromErrno(errno) : ERROR_PATH_NOT_FOUND;
        }
        if (!last && !isDirectoryOnTheWay(candidate, out.status)) return ERROR_PATH_NOT_FOUND;
        path = std::move(candidate);
    }
    out.linuxPath = std::move(path);
    out.exists = true;
    return NO_ERROR;
}

}  // namespace

APIRET resolvePath(PCSZ os2Path, ResolvedPath& out) {
    out.exists = false;
    // Kept from call to call, so that a walk allocates nothing for each name it looks up.
    thread_local LexicalPath lexical;
    if (APIRET rc = parsePath(os2Path, lexical)) return rc;
    out.driveLetter = lexical.driveLetter;
    out.driveRoot = lexical.driveRoot;
    linuxPathOf(lexical, out.linuxPath);

    if (statEntry(out.linuxPath, out.status)) {
        out.exists = true;
        return NO_ERROR;
    }
    if (errno != ENOENT && errno != ENOTDIR) return fromErrno(errno);
    return resolveEachComponent(lexical, out);
}

}  // namespace lx
