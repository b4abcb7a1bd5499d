// Inside platform/ only: the freedesktop.org Trash, where DosDelete keeps a deleted file while
// DELDIR is set, so that trash-restore or a desktop's file manager can bring it back. Everything
// here works relative to open directories, never through a link.
#pragma once

#include "platform/os2.h"

#include <sys/stat.h>

#include <string_view>

namespace lx {

// DELDIR is set to a non-empty value.
bool trashRequested();

// Moves the entry `name` of the open directory `directory` into the Trash of the file system
// that holds it: the home trash when that lies on the same mount, else the trash at the top
// directory of the file's mount. The .trashinfo is claimed first (O_EXCL), then the entry is
// moved by one rename; nothing is ever copied. `entry` is the entry's own status (never
// through a link); `directoryPath` is the Linux path by which the caller reached the directory,
// recorded as the original place only where /proc cannot name the directory itself.
// NO_ERROR when the entry was moved. Any other result leaves no trace in a trash, and the caller
// deletes the entry as without DELDIR: no trash can be used there (none can be made, the file
// system is read-only), the entry lies inside the very trash that would take it, or the move
// failed.
APIRET moveToTrash(int directory, const char* name, const struct statx& entry, std::string_view directoryPath);

// Whether the subdirectory `name` (status `entry`, never through a link) of the open directory
// `directory` is a trash that moveToTrash fills: the home trash, or `.Trash` (sticky) or
// `.Trash-$uid` at the top directory of a mount. A walk never enters one on its own.
bool isOwnTrash(int directory, const char* name, const struct statx& entry);

}  // namespace lx
