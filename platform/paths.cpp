// Taking an OS/2 path apart. `..` is applied here to the components already seen and stops at
// the drive's root, the way OS/2 itself treats C:\..; the kernel never sees a `..`.
#include "platform/paths.h"
#include "platform/drives.h"
#include "platform/internal.h"

#include <cstring>

namespace lx {
namespace {

// Splits an OS/2 path into a drive and a list of components, and joins such pieces into Linux
// paths. parsePath settles the drive first, then takes the starting components from the current
// directory if the path is relative, and appendComponents adds the typed ones. linuxPathOf puts
// the finished list behind the drive's root.
bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

void appendComponents(std::string_view rest, std::vector<std::string>& components) {
    std::size_t start = 0;
    // The `<=` allows a last round with an empty part, which is skipped like the one between
    // doubled separators. "A\\..\B" adds A, skips the empty part, drops A again and leaves B.
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        const std::string_view part = rest.substr(start, end - start);
        if (part == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!part.empty() && part != ".") {
            components.emplace_back(part);
        }
        start = end + 1;
    }
}

}  // namespace

APIRET parsePath(PCSZ os2Path, LexicalPath& out) {
    if (os2Path == nullptr) return ERROR_INVALID_PARAMETER;
    std::string_view path(os2Path);
    out.components.clear();
    // "C:" alone counts as a drive; nothing is left of the path then, so it means that drive's
    // current directory.
    const bool hasDrive = path.size() >= 2 && path[1] == ':' && isAsciiLetter(path[0]);
    if (hasDrive) {
        out.driveLetter = upper(path[0]);
        path.remove_prefix(2);
    } else {
        if (path.empty()) return ERROR_FILE_NOT_FOUND;
        if (APIRET rc = currentDrive(out.driveLetter)) return rc;
    }
    if (!driveRoot(out.driveLetter, out.driveRoot)) return ERROR_INVALID_DRIVE;
    // "C:DIR" and "DIR" go on from the current directory; "C:\DIR" and "\DIR" start from the list
    // cleared above, the root.
    if (path.empty() || !isSeparator(path[0])) {
        if (APIRET rc = currentDirectory(out.driveLetter, out.components)) return rc;
    }
    appendComponents(path, out.components);
    return NO_ERROR;
}

std::string linuxPathOf(const LexicalPath& path) {
    std::string joined = path.driveRoot;
    for (const std::string& component : path.components) {
        // A root of "/" gets no second slash. The root must not be empty, since back() needs a
        // character.
        if (joined.back() != '/') joined += '/';
        joined += component;
    }
    return joined;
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
