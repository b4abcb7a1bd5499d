// The last steps of one selected file: overwrite or rename-move it as the options ask, cut it
// to length 0 under /0, delete it, count it and show it.
#include "nuko/walk/steps.h"

#include "nuko/core/open_file.h"
#include "nuko/wipe/wipe.h"

#include <cstdio>

namespace nuko::walk {

namespace {

// Go, or Abort. A failed overwrite is reported and the file is deleted all the same.
Decision prepare(const char* path, const char*& deleteName) {
    FileWork work = FileWork::Ok;
    if (settings.renameMove == 1)
        work = renameMoveOverwrite(path, deleteName);
    else if (settings.overwrite == 1)
        work = overwriteFile(deleteName);
    switch (work) {
    case FileWork::Abort:
        return Decision::Abort;
    case FileWork::Failed:
        printWithPath(kFailedToOverwrite, path);
        return Decision::Go;
    case FileWork::Ok:
        return Decision::Go;
    }
    return Decision::Go;
}

// Cutting a file that other names share would empty those names too, which the user never
// asked for; such a file is only deleted under this name.
void truncateToZero(const char* deleteName) {
    ULONG links = 0;
    if (LxQueryLinkCount(deleteName, &links) != NO_ERROR || links != 1) return;
    // Opening with the replace action cuts the file; the guard closes it at once.
    OpenFile file;
    file.open(deleteName, OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW,
              OPEN_FLAGS_WRITE_THROUGH | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE);
}

APIRET deleteWithChosenCall(const char* deleteName) {
    return settings.deleteCall == DeleteCall::ForceDelete ? DosForceDelete(deleteName)
                                                          : DosDelete(deleteName);
}

}  // namespace

// Ok (deleted or reported), Abort, or StopWalk on a write-protected medium. The line shown is
// always the path as found, also when the file was moved to a temporary name first.
WalkResult deleteSelectedFile(const char* path) {
    const char* deleteName = path;
    if (prepare(path, deleteName) == Decision::Abort) return WalkResult::Abort;
    if (settings.truncateFirst == 1) truncateToZero(deleteName);
    const APIRET rc = deleteWithChosenCall(deleteName);
    if (rc == NO_ERROR) {
        ++counters.filesDeleted;
        if (settings.quiet == 0) printWithPath(kDeletedName, path);
        return WalkResult::Ok;
    }
    if (rc == ERROR_WRITE_PROTECT) {
        std::printf(kWriteProtected, target.drive);
        return WalkResult::StopWalk;
    }
    printWithPath(rc == ERROR_ACCESS_DENIED ? kAccessDenied : kCannotDelete, path);
    return WalkResult::Ok;
}

}  // namespace nuko::walk
