// Drive letters and the Linux directories they name (OS2_DRIVES), the current disk and each
// drive's current directory. Shared by the files of platform/ that turn OS/2 paths into Linux
// ones.
#pragma once

#include "platform/os2.h"

#include <string>
#include <string_view>
#include <vector>

namespace lx {

// The Linux root of a drive ('A'..'Z', upper case): absolute, no trailing slash except "/".
// False when the letter is not mapped.
bool driveRoot(char letter, std::string& root);

// The same with the links on the way to it resolved, as the kernel names the root.
bool realDriveRoot(char letter, std::string& root);

// The drive whose root (as OS2_DRIVES writes it) holds an absolute Linux path most
// specifically (of two, the lower letter), and the part of the path below that root. Compared as
// text: false when no drive holds it.
bool driveHolding(std::string_view path, char& letter, std::string_view& rest);

// Counts the drive tables built from OS2_DRIVES: the same count means the same drives, so that
// a path taken apart a moment ago can be taken as it was.
unsigned drivesVersion();

// One bit per mapped drive, bit 0 = A:.
ULONG mappedDrives();

// The drive whose root holds the working directory most specifically. Fails when the working
// directory is gone or lies under no drive at all: a name without a drive must then never be
// taken to mean some drive's root.
APIRET currentDrive(char& letter);

// The components of a drive's current directory below its root (empty at the root).
APIRET currentDirectory(char letter, std::vector<std::string>& components);

}  // namespace lx
