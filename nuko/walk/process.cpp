// processDirectory: one directory of one target, in its four steps. Subdirectories come first
// and each call ends with its own removal, so under /S with /D a tree is emptied and removed
// from the bottom up. This file holds the first two steps: the subdirectories, each processed
// whole before the directory's own files (or handed to another thread, whose lines come in
// their place all the same), and the directory's own status.
#include "nuko/walk/steps.h"

#include "nuko/core/memory.h"
#include "nuko/core/parallel.h"

#include <cstdio>
#include <cstring>

namespace nuko {

namespace walk {
namespace {

// The search never reports a link or another file system's directory; the status is asked
// again all the same, so that only what is a directory right now is ever entered. One whose
// status cannot be read (and that has not vanished) is said.
bool isRealDirectory(DirWorkArea& area) {
    const APIRET rc = DosQueryPathInfo(area.path, FIL_STANDARD, &area.status, sizeof area.status);
    if (rc != NO_ERROR && rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND)
        printWithPath(kCannotSearchDirectory, area.path);
    return rc == NO_ERROR && (area.status.attrFile & FILE_DIRECTORY) != 0;
}

// A subdirectory may go to another thread unless the user is asked about each file or
// directory (until All is answered) or a dry run remembers, entry by entry, what it would
// have removed.
bool mayHandOff() { return settings.pauseEachFile == 0 && settings.pauseEachDir == 0 && settings.dryRun == 0; }

// Ok, or a child's Abort or StopWalk, which ends this directory too. A child handed to another
// thread is walked there as it would be here, and is waited for only before the directory's
// removal: its lines come before the directory's own all the same.
WalkResult processSubdirectories(const char* directory, DirWorkArea& area, parallel::Children& children) {
    if (!joinPath(area.path, directory, "*")) return WalkResult::Ok;
    bool unreadable = false;
    {
        Search search(area.path, kFindSubdirectories, area.findBuffer);
        for (; search.found(); search.next()) {
            const char* name = area.findBuffer.achName;
            if (isDotEntry(name)) continue;
            if (!joinPath(area.path, directory, name)) {
                printPathError(kTooLong, {directory, name});
                continue;
            }
            if (!isRealDirectory(area)) continue;
            if (mayHandOff() && children.handOff(area.path)) continue;
            std::strcat(area.path, "\\");
            const WalkResult result = processDirectory(area.path);
            if (result == WalkResult::StopWalk) parallel::stopWalk();
            if (result == WalkResult::Abort || result == WalkResult::StopWalk) return result;
        }
        // A directory that cannot be read to its end is not walked on: its files and its
        // removal wait for a run that can see all of it.
        unreadable = search.unreadable();
    }
    if (unreadable) {
        reportUnsearchable(directory);
        return WalkResult::Skipped;
    }
    return WalkResult::Ok;
}

// Ok; Skipped when the directory's status cannot be read (said, unless it is gone) or it is
// read-only under /X (silent).
WalkResult checkDirectoryItself(const char* directory, DirWorkArea& area) {
    stripClosingBackslash(area.path, directory);
    if (const APIRET rc = DosQueryPathInfo(area.path, FIL_STANDARD, &area.status, sizeof area.status); rc != NO_ERROR) {
        if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_PATH_NOT_FOUND) printWithPath(kCannotSearchDirectory, area.path);
        return WalkResult::Skipped;
    }
    if (settings.skipReadOnlyDirs == 1 && (area.status.attrFile & FILE_READONLY) != 0) return WalkResult::Skipped;
    return WalkResult::Ok;
}

}  // namespace
}  // namespace walk

namespace walk {
namespace {

// The last step, once every subdirectory has been walked: the directory is removed when its own
// steps and its subdirectories came to Ok. A child's Abort or StopWalk ends the directory too;
// the files' walk stopped at its next entry then, and the removal is not tried.
WalkResult endDirectory(const char* directory, DirWorkArea& area, WalkResult own, WalkResult handedOff) {
    if (own == WalkResult::Abort || own == WalkResult::StopWalk) return own;
    if (handedOff != WalkResult::Ok) return handedOff;
    if (own != WalkResult::Ok) return own;
    return removeIfEmpty(directory, area);
}

}  // namespace
}  // namespace walk

WalkResult processDirectory(const char* directory) {
    if (std::strlen(directory) + std::strlen(target.mask) >= std::size_t(kPathBuffer)) {
        printPathError(kTooLong, {directory, target.mask});
        return WalkResult::Skipped;
    }
    // A directory that a dry run would have removed for an earlier name is no longer there.
    if (settings.dryRun == 1 && walk::isGone(directory)) return WalkResult::Skipped;
    // One block per directory level, outside the call stack, released on every way out.
    const MemoryBlock block(sizeof(walk::DirWorkArea));
    if (!block) return WalkResult::Skipped;
    walk::DirWorkArea& area = *block.as<walk::DirWorkArea>();

    // While other threads walk the subdirectories handed to them, this one goes on with the
    // directory's own files. A directory handed to this thread leaves its removal to whichever
    // thread ends its last subdirectory, and this one goes on with other work; any other waits.
    parallel::Children children;
    WalkResult result = WalkResult::Ok;
    noteDirectory(directory);
    if (settings.recurse == 1 && !target.entryOnly) result = walk::processSubdirectories(directory, area, children);
    if (result == WalkResult::Ok) result = walk::checkDirectoryItself(directory, area);
    if (result == WalkResult::Ok) result = walk::processFiles(directory, area);
    if (children.carryOver(short(result))) return WalkResult::Ok;
    const WalkResult handedOff = WalkResult(children.wait());
    return walk::endDirectory(directory, area, result, handedOff);
}

short walkSubtree(const char* directory) {
    const WalkResult result = processDirectory(directory);
    // A write-protected medium ends the name's walk in every thread.
    if (result == WalkResult::StopWalk) parallel::stopWalk();
    return short(result);
}

short endCarriedDirectory(const char* directory, short own, short handedOff) {
    const MemoryBlock block(sizeof(walk::DirWorkArea));
    if (!block) return short(WalkResult::Skipped);
    const WalkResult result =
        walk::endDirectory(directory, *block.as<walk::DirWorkArea>(), WalkResult(own), WalkResult(handedOff));
    if (result == WalkResult::StopWalk) parallel::stopWalk();
    return short(result);
}

}  // namespace nuko
