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

// What the directory processor and each of its steps came to.
enum class WalkResult : short {
    Ok = 0,
    Abort = -1,     // the user aborted: the run ends
    Skipped = -2,   // this directory or file is left; the caller goes on
    StopWalk = -3,  // this name's walk must stop (a write-protected medium)
};

// directory: a full path with drive that ends with a backslash (C:\WORK\sub\).
WalkResult processDirectory(const char* directory);
// The same for a subdirectory another thread hands over (the walk's result as its code).
short walkSubtree(const char* directory);
// The removal of such a subdirectory, carried over to the thread that ended the last of its own
// handed-off subdirectories: its own steps came to `own`, those to `handedOff`.
short endCarriedDirectory(const char* directory, short own, short handedOff);

// True when the directory holds nothing but "." and "..".
bool dirIsEmpty(const char* directory, EmptinessArea& area);

// In a dry run: whether the run would already have deleted or removed this file or directory
// (a full path, with or without a closing backslash), so that it no longer exists.
bool wouldBeGone(const char* path);

// Removes "\..\" and "\.\" steps from the path in place; false when a "\..\" step would climb
// above the start or the root.
bool collapseDotDirs(char* path);

}  // namespace nuko
