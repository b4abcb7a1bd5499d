// The directory's own status, read once its subdirectories are done and before its files.
#include "nuko/walk/steps.h"

#include <cstdio>
#include <cstring>

namespace nuko::walk {

namespace {

// Off HPFS, rename-move gives each file its temporary name in its own directory.
void pointTmpHere(const char* path) {
    if (settings.renameMove != 1 || std::strcmp(target.fsName, "HPFS") == 0) return;
    std::snprintf(target.tmpSetting, sizeof target.tmpSetting, "TMP=%.*s", kPathMax, path);
    if (LxPutEnv(target.tmpSetting) != NO_ERROR) {
        settings.renameMove = 0;
        settings.overwrite = 1;
    }
}

}  // namespace

// Ok; Skipped, without a message, when the directory cannot be read or is read-only under /X.
WalkResult checkDirectoryItself(const char* directory, DirWorkArea& area) {
    stripClosingBackslash(area.path, directory);
    if (DosQueryPathInfo(area.path, FIL_STANDARD, &area.status, sizeof area.status) != NO_ERROR)
        return WalkResult::Skipped;
    if (settings.skipReadOnlyDirs == 1 && (area.status.attrFile & FILE_READONLY) != 0) return WalkResult::Skipped;
    pointTmpHere(area.path);
    return WalkResult::Ok;
}

}  // namespace nuko::walk
