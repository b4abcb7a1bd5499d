// OS/2 paths taken apart without touching the disk: the drive, and the components below its
// root with `.` and `..` resolved, so that no path ever leaves the drive it names.
#pragma once

#include "platform/os2.h"

#include <string>
#include <string_view>
#include <vector>

namespace lx {

struct LexicalPath {
    char driveLetter = 0;   // upper case
    std::string driveRoot;  // Linux directory of the drive
    std::string below;      // the components below the root, each after a '/', none of them
                            // "." or ".."; empty at the root. No component holds a separator.
};

// Drive optional (else the current disk); `\` and `/` both separate; a path that does not
// begin with a separator continues the drive's current directory.
APIRET parsePath(PCSZ os2Path, LexicalPath& out);

// The Linux path the components name below the drive's root, spelled as typed, written into
// `out` (a buffer the caller may keep for reuse).
void linuxPathOf(const LexicalPath& path, std::string& out);

// The components one by one.
std::vector<std::string_view> componentsOf(const LexicalPath& path);

// directory + "/" + name, without doubling the slash of "/".
std::string joinLinux(std::string_view directory, std::string_view name);

}  // namespace lx
