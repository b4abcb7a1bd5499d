// platform/trash/: the freedesktop.org Trash. Called by DosDelete (calls/) and by the search
// (walk/); calls in turn the held directories of walk/ and the descriptors and stamps of
// calls/, so this folder and those two call each other.
//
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

// How a move into the trash ended.
enum class Trashed {
    Moved,    // the entry is in the trash, with its .trashinfo
    NoTrash,  // its file system has no usable trash: the caller deletes it as without DELDIR
    Changed,  // the name held another entry when it was moved, which was put back: nothing done
    Gone,     // the entry vanished before it could be moved
    Failed,   // the file system has a trash, but the move failed: the entry stays where it is
};

// Moves the entry `name` of the open directory `directory` into the Trash of the file system
// that holds it: the home trash when that lies on the same mount, else the trash at the top
// directory of the file's mount. The .trashinfo is claimed first (O_EXCL), then the entry is
// moved by one rename and the name it took in files/ is looked at: when it holds another inode
// than `entry` (the entry's own status, checked by the caller), that is put back. Nothing is
// ever copied. `directoryPath` is the Linux path by which the caller reached the directory,
// recorded as the original place only where /proc cannot name the directory itself. A trash
// is usable only when it, its files/ and its info/ are directories of this user, on the file's
// own mount, closed to group and others (a trash made here is made so); a file system that is
// read-only or cannot hold one, and an entry inside the very trash that would take it, have
// none. Any other failure leaves no trace in a trash and the entry where it is.
Trashed moveToTrash(int directory, const char* name, const struct statx& entry, std::string_view directoryPath);

// Whether the subdirectory `name` (status `entry`, never through a link) of the open directory
// `directory` is a trash that moveToTrash fills: the home trash, or `.Trash` (sticky) or
// `.Trash-$uid` at the top directory of a mount. A walk never enters one on its own.
bool isOwnTrash(int directory, const char* name, const struct statx& entry);

}  // namespace lx
