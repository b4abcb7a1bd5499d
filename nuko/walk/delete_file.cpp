// The last steps of one selected file: overwrite or rename-move it as the options ask, cut it
// to length 0 under /0, delete it, count it and show it.
#include "nuko/walk/steps.h"

#include "nuko/wipe/wipe.h"

#include <cstdio>

namespace nuko::walk {

namespace {

// Ok, or Abort. A failed overwrite is reported and the file is deleted all the same.
Result prepare(const char* path, const char*& deleteName) {
    Result result = Ok;
    if (settings.renameMove == 1)
        result = renameMoveOverwrite(path, deleteName);
    else if (settings.overwrite == 1)
        result = overwriteFile(deleteName);
    if (result == Abort) return Abort;
    if (result == Failed) printWithPath(kFailedToOverwrite, path);
    return Ok;
}

// Cutting a file that other names share would empty those names too, which the user never
// asked for; such a file is only deleted under this name.
void truncateToZero(const char* deleteName) {
    ULONG links = 0;
    if (LxQueryLinkCount(deleteName, &links) != NO_ERROR || links != 1) return;
    HFILE file = 0;
    ULONG action = 0;
    const ULONG openFlags = OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
    const ULONG openMode = OPEN_FLAGS_WRITE_THROUGH | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;
    if (DosOpen(deleteName, &file, &action, 0, FILE_NORMAL, openFlags, openMode, nullptr) == NO_ERROR)
        DosClose(file);
}

APIRET deleteWithChosenCall(const char* deleteName) {
    return settings.deleteCall == DeleteCall::ForceDelete ? DosForceDelete(deleteName)
                                                          : DosDelete(deleteName);
}

}  // namespace

// Ok (deleted or reported), Abort, or StopWalk on a write-protected medium. The line shown is
// always the path as found, also when the file was moved to a temporary name first.
Result deleteSelectedFile(const char* path) {
    const char* deleteName = path;
    if (prepare(path, deleteName) == Abort) return Abort;
    if (settings.truncateFirst == 1) truncateToZero(deleteName);
    const APIRET rc = deleteWithChosenCall(deleteName);
    if (rc == NO_ERROR) {
        ++counters.filesDeleted;
        if (settings.quiet == 0) printWithPath(kDeletedName, path);
        return Ok;
    }
    if (rc == ERROR_WRITE_PROTECT) {
        std::printf(kWriteProtected, target.drive);
        return StopWalk;
    }
    printWithPath(rc == ERROR_ACCESS_DENIED ? kAccessDenied : kCannotDelete, path);
    return Ok;
}

}  // namespace nuko::walk
