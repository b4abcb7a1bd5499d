// Taking an OS/2 path apart. `..` is applied here to the components already seen and stops at
// the drive's root, the way OS/2 itself treats C:\..; the kernel never sees a `..`.
#include "platform/walk/paths.h"
#include "platform/calls/internal.h"
#include "platform/walk/drives.h"

#include <cstring>

namespace lx {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Since `below` may already hold the current directory, a `..` in `rest` removes those components
// too: `..\x` continued from /a/b gives /a/x.
void appendComponents(std::string_view rest, std::string& below) {
    std::size_t start = 0;
    // At start == size one empty part is still read and skipped, which ends the loop after a
    // trailing separator.
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        const std::string_view part = rest.substr(start, end - start);
        if (part == "..") {
            // Every component carries its leading '/', so rfind finds one unless `below` is empty:
            // /a/b becomes /a, then empty. Without the test, npos would reach resize, which
            // throws.
            below.resize(below.empty() ? 0 : below.rfind('/'));
        } else if (!part.empty() && part != ".") {
            below += '/';
            below.append(part);
        }
        start = end + 1;
    }
}

}  // namespace

APIRET parsePath(PCSZ os2Path, LexicalPath& out) {
    if (os2Path == nullptr) return ERROR_INVALID_PARAMETER;
    std::string_view path(os2Path);
    // The caller may reuse `out`, and everything below appends.
    out.below.clear();
    const bool hasDrive = path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0]);
    if (hasDrive) {
        out.driveLetter = upper(path[0]);
        path.remove_prefix(2);
    } else {
        // Only a path without a drive is refused when empty: `C:` alone goes on and means that
        // drive's current directory.
        if (path.empty()) return ERROR_FILE_NOT_FOUND;
        if (APIRET rc = currentDrive(out.driveLetter)) return rc;
    }
    if (!driveRoot(out.driveLetter, out.driveRoot)) return ERROR_INVALID_DRIVE;
    if (path.empty() || !isSeparator(path[0])) {
        std::vector<std::string> current;
        if (APIRET rc = currentDirectory(out.driveLetter, current)) return rc;
        for (const std::string& component : current) {
            out.below += '/';
            out.below += component;
        }
    }
    appendComponents(path, out.below);
    return NO_ERROR;
}

void linuxPathOf(const LexicalPath& path, std::string& out) {
    // A root of "/" put before "/a" would give "//a"; with nothing below, the "/" itself must
    // stay.
    if (path.driveRoot == "/" && !path.below.empty()) {
        out = path.below;
    } else {
        out = path.driveRoot;
        out += path.below;
    }
}

// The views point into path.below, so they hold only while `path` lives unchanged.
std::vector<std::string_view> componentsOf(const LexicalPath& path) {
    std::vector<std::string_view> components;
    std::string_view rest(path.below);
    while (!rest.empty()) {
        rest.remove_prefix(1);
        const std::size_t slash = rest.find('/');
        components.push_back(rest.substr(0, slash));
        // The slash stays at the front of `rest`, for the next round to remove.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    return components;
}

std::string joinLinux(std::string_view directory, std::string_view name) {
    std::string joined;
    joined.reserve(directory.size() + 1 + name.size());
    joined.append(directory);
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined.append(name);
    return joined;
}

}  // namespace lx
