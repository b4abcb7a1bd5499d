// processDirectory: one directory of one target, in its four steps. Subdirectories come first
// and each call ends with its own removal, so under /S with /D a tree is emptied and removed
// from the bottom up. This file holds the first two steps: the subdirectories, each processed
// whole before the directory's own files, and the directory's own status.
#include "nuko/walk/steps.h"

#include "nuko/core/memory.h"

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

// Ok, or a child's Abort or StopWalk, which ends this directory too.
WalkResult processSubdirectories(const char* directory, DirWorkArea& area) {
    if (!joinPath(area.path, directory, "*")) return WalkResult::Ok;
    Search search(area.path, kFindSubdirectories, area.findBuffer);
    for (; search.found(); search.next()) {
        const char* name = area.findBuffer.achName;
        if (isDotEntry(name)) continue;
        if (!joinPath(area.path, directory, name)) {
            printPathError(kTooLong, {directory, name});
            continue;
        }
        if (!isRealDirectory(area)) continue;
        std::strcat(area.path, "\\");
        const WalkResult result = processDirectory(area.path);
        if (result == WalkResult::Abort || result == WalkResult::StopWalk) return result;
    }
    // A directory that cannot be read to its end is not walked on: its files and its removal
    // wait for a run that can see all of it.
    if (search.unreadable()) {
        reportUnsearchable(directory);
        return WalkResult::Skipped;
    }
    return WalkResult::Ok;
}

// Off HPFS, rename-move gives each file its temporary name in its own directory.
void pointTmpHere(const char* path) {
    if (settings.renameMove != 1 || std::strcmp(target.fsName, "HPFS") == 0) return;
    std::snprintf(target.tmpSetting, sizeof target.tmpSetting, "TMP=%.*s", kPathMax, path);
    if (LxPutEnv(target.tmpSetting) != NO_ERROR) {
        settings.renameMove = 0;
        settings.overwrite = 1;
    }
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
    pointTmpHere(area.path);
    return WalkResult::Ok;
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

    if (settings.recurse == 1) {
        if (const WalkResult result = walk::processSubdirectories(directory, area); result != WalkResult::Ok)
            return result;
    }
    if (const WalkResult result = walk::checkDirectoryItself(directory, area); result != WalkResult::Ok) return result;
    if (const WalkResult result = walk::processFiles(directory, area); result != WalkResult::Ok) return result;
    return walk::removeIfEmpty(directory, area);
}

}  // namespace nuko
