// Drives: OS2_DRIVES maps letters onto Linux directories; by default C: is /. The table is
// read again whenever the variable's text changes, so a process can remap its drives between
// two walks (a walk reads the text once, as it begins).
#include "platform/walk/drives.h"
#include "platform/calls/internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace lx {
namespace {

struct Unusable {
    std::string entry;
    ULONG reason;
};

struct DriveTable {
    bool built = false;
    unsigned version = 0;                   // counts the builds
    std::vector<Unusable> unusable;         // entries that name no drive, in their order
    std::string source;                     // the OS2_DRIVES text the table was built from
    std::array<std::string, 26> roots;      // empty = not mapped
    std::array<std::string, 26> realRoots;  // the roots with their links resolved, on demand
};

DriveTable table;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// "/a//b/./c/../" -> "/a/b"; empty when the text is not an absolute path.
std::string normalizedRoot(std::string_view text) {
    if (text.empty() || text[0] != '/') return {};
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        const std::string_view part = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string root;
    for (std::string_view part : parts) {
        root += '/';
        root += part;
    }
    return root.empty() ? std::string("/") : root;
}

// Why an entry names no drive, or 0 when it does (its root in `root`). A directory that is
// missing is a drive that is not ready; something there that is no directory is no drive.
ULONG readEntry(std::string_view entry, std::string& root) {
    if (entry.size() < 2 || !isAsciiLetter(entry[0]) || entry[1] != '=') return LX_DRIVE_ENTRY_FORM;
    root = normalizedRoot(entry.substr(2));
    if (root.empty()) return LX_DRIVE_ENTRY_RELATIVE;
    struct stat status {};
    if (stat(root.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) return LX_DRIVE_ENTRY_NOT_DIRECTORY;
    return 0;
}

// Entries are LETTER=/absolute/dir separated by ';'. An entry that names no drive is kept
// aside for the program to report, so one typing error costs that drive and no other, and
// never in silence. Empty entries (";;", a ';' at the end) are no entries.
void build(std::string_view source) {
    table.roots = {};
    table.realRoots = {};
    table.unusable.clear();
    table.roots['C' - 'A'].assign(1, '/');
    while (!source.empty()) {
        const std::size_t end = source.find(';');
        std::string_view entry = source.substr(0, end);
        source = end == std::string_view::npos ? std::string_view{} : source.substr(end + 1);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
        if (entry.find_first_not_of(" \t") == std::string_view::npos) continue;
        std::string root;
        if (const ULONG reason = readEntry(entry, root)) {
            table.unusable.push_back({std::string(entry), reason});
            continue;
        }
        table.roots[upper(entry[0]) - 'A'] = std::move(root);
    }
}

const DriveTable& current() {
    const char* env = walkEnvironment(WalkVariable::Drives);
    const std::string_view text = env == nullptr ? std::string_view{} : std::string_view(env);
    if (!table.built || text != table.source) {
        build(text);
        table.source.assign(text);
        table.built = true;
        ++table.version;
    }
    return table;
}

const std::vector<Unusable>& currentUnusable() { return current().unusable; }

const std::string& realRoot(int index) {
    std::string& real = table.realRoots[index];
    if (real.empty()) {
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(table.roots[index].c_str(), nullptr), &std::free);
        real = resolved ? std::string(resolved.get()) : table.roots[index];
    }
    return real;
}

APIRET workingDirectory(std::string& cwd) {
    std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
    if (!path) return fromErrno(errno);
    cwd = path.get();
    return NO_ERROR;
}

// The part of the working directory below a root: true with "" at the root itself.
bool below(std::string_view cwd, std::string_view root, std::string_view& rest) {
    if (root == "/") {
        rest = cwd.substr(1);
        return true;
    }
    if (cwd.substr(0, root.size()) != root) return false;
    if (cwd.size() == root.size()) {
        rest = {};
        return true;
    }
    if (cwd[root.size()] != '/') return false;
    rest = cwd.substr(root.size() + 1);
    return true;
}

}  // namespace

bool driveRoot(char letter, std::string& root) {
    letter = upper(letter);
    if (letter < 'A' || letter > 'Z') return false;
    const std::string& mapped = current().roots[letter - 'A'];
    if (mapped.empty()) return false;
    root = mapped;
    return true;
}

bool realDriveRoot(char letter, std::string& root) {
    letter = upper(letter);
    if (letter < 'A' || letter > 'Z' || current().roots[letter - 'A'].empty()) return false;
    root = realRoot(letter - 'A');
    return true;
}

bool driveHolding(std::string_view path, char& letter, std::string_view& rest) {
    const std::array<std::string, 26>& roots = current().roots;
    int best = -1;
    for (int i = 0; i < 26; ++i) {
        std::string_view part;
        if (roots[i].empty() || !below(path, roots[i], part)) continue;
        if (best >= 0 && roots[i].size() <= roots[best].size()) continue;
        best = i;
        rest = part;
    }
    if (best < 0) return false;
    letter = char('A' + best);
    return true;
}

unsigned drivesVersion() { return current().version; }

ULONG mappedDrives() {
    const DriveTable& drives = current();
    ULONG bits = 0;
    for (int i = 0; i < 26; ++i) {
        if (!drives.roots[i].empty()) bits |= 1u << i;
    }
    return bits;
}

// Of two drives with the same root, the lower letter is the current disk.
APIRET currentDrive(char& letter) {
    std::string cwd;
    if (APIRET rc = workingDirectory(cwd)) return rc;
    const DriveTable& drives = current();
    int best = -1;
    for (int i = 0; i < 26; ++i) {
        std::string_view rest;
        if (drives.roots[i].empty() || !below(cwd, realRoot(i), rest)) continue;
        if (best < 0 || realRoot(i).size() > realRoot(best).size()) best = i;
    }
    if (best < 0) return ERROR_INVALID_DRIVE;
    letter = char('A' + best);
    return NO_ERROR;
}

APIRET currentDirectory(char letter, std::vector<std::string>& components) {
    components.clear();
    std::string root;
    if (!driveRoot(letter, root)) return ERROR_INVALID_DRIVE;
    std::string cwd;
    if (APIRET rc = workingDirectory(cwd)) return rc;
    std::string_view rest;
    if (!below(cwd, realRoot(upper(letter) - 'A'), rest)) return NO_ERROR;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty()) continue;
        // A backslash inside a name would split it into other components: the directory so
        // named would be a different one.
        if (part.find('\\') != std::string_view::npos) return ERROR_PATH_NOT_FOUND;
        components.emplace_back(part);
    }
    return NO_ERROR;
}

}  // namespace lx

// Compared with the roots as OS2_DRIVES writes them, after the same lexical normalisation: the
// user typed the path, so it is read as typed.
APIRET LxQueryDrivePathOf(PCSZ pszLinuxPath, PBYTE pBuf, ULONG cbBuf) {
    if (pszLinuxPath == nullptr || pszLinuxPath[0] != '/' || pBuf == nullptr) return ERROR_INVALID_PARAMETER;
    struct stat status {};
    if (lstat(pszLinuxPath, &status) != 0) return ERROR_FILE_NOT_FOUND;
    const std::string path = lx::normalizedRoot(pszLinuxPath);
    char letter = 0;
    std::string_view rest;
    if (!lx::driveHolding(path, letter, rest)) return ERROR_INVALID_DRIVE;
    std::string written{letter, ':', '/'};
    written += rest;
    if (written.size() + 1 > cbBuf) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(pBuf, written.c_str(), written.size() + 1);
    return NO_ERROR;
}

APIRET LxQueryUnusableDriveEntry(ULONG index, PCSZ* ppszEntry, ULONG* pcbEntry, ULONG* pulReason) {
    if (ppszEntry == nullptr || pcbEntry == nullptr || pulReason == nullptr) return ERROR_INVALID_PARAMETER;
    const auto& unusable = lx::currentUnusable();
    if (index >= unusable.size()) return ERROR_NO_MORE_FILES;
    *ppszEntry = unusable[index].entry.c_str();
    *pcbEntry = ULONG(unusable[index].entry.size());
    *pulReason = unusable[index].reason;
    return NO_ERROR;
}

PCSZ LxDriveEntryReasonText(ULONG reason) {
    switch (reason) {
    case LX_DRIVE_ENTRY_FORM: return "write a drive letter, =, and an absolute directory\n";
    case LX_DRIVE_ENTRY_RELATIVE: return "its directory is not an absolute path\n";
    default: return "it does not name a directory\n";
    }
}
