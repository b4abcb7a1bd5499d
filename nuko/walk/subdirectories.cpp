// The subdirectories of a directory, each processed whole before the directory's own files.
#include "nuko/walk/steps.h"

#include <cstring>

namespace nuko::walk {

namespace {

// The search never reports a link or another file system's directory; the status is asked
// again all the same, so that only what is a directory right now is ever entered.
bool isRealDirectory(DirWorkArea& area) {
    return DosQueryPathInfo(area.path, FIL_STANDARD, &area.status, sizeof area.status) == NO_ERROR &&
           (area.status.attrFile & FILE_DIRECTORY) != 0;
}

}  // namespace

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
    return WalkResult::Ok;
}

}  // namespace nuko::walk
