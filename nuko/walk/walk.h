// The directory processor: the recursive worker that selects, prepares and deletes the files
// of one directory and removes the directory when it has become empty.
#pragma once

#include "nuko/core/state.h"

namespace nuko {

// The second set of buffers of a directory's work block, lent to dirIsEmpty.
struct EmptinessArea {
    char path[kPathBuffer + 1];
    FILEFINDBUF3 findBuffer;
};

// directory: a full path with drive that ends with a backslash (C:\WORK\sub\). Ok, Abort (the
// user aborted), Failed (directory skipped) or StopWalk (this name's walk must stop).
Result processDirectory(const char* directory);

// True when the directory holds nothing but "." and "..".
bool dirIsEmpty(const char* directory, EmptinessArea& area);

// Removes "\..\" and "\.\" steps from the path in place; false when a "\..\" step would climb
// above the start or the root.
bool collapseDotDirs(char* path);

}  // namespace nuko
