// Rename-move: after the overwrite, the file takes a time-derived name (in the directory TMP
// names) and the stamps of 1 January 1980, so that neither its name nor its dates survive it.
#include "nuko/wipe/wipe.h"

#include "nuko/core/ascii.h"

#include <cstring>
#include <string>

namespace nuko {

namespace {

constexpr int kMoveRetries = 10;
constexpr USHORT kResetDate = 0x0021;  // 1 January 1980
constexpr USHORT kResetTime = 0x0000;  // 00:00:00

void copyToNameBuffer(const char* path) {
    if (path == target.nameBuffer) return;
    std::strncpy(target.nameBuffer, path, kPathMax);
    target.nameBuffer[kPathMax] = '\0';
}

// A move never crosses drives, whatever letter case the user typed the target's drive in.
bool onTargetDrive(const std::string& name) { return startsIgnoringCase(name, target.drive); }

std::string nextTempName() {
    makeTempPrefix();
    std::string name = makeTempName(target.tempPrefix);
    if (!onTargetDrive(name)) name.clear();
    return name;
}

// DosMove answers 5 when the name was taken meanwhile (or the file is busy): each retry takes a
// fresh name. Empty when the file could not be moved.
std::string moveToTempName(const char* path) {
    std::string name = nextTempName();
    if (name.empty()) return {};
    APIRET rc = DosMove(path, name.c_str());
    for (int retries = 0; rc == ERROR_ACCESS_DENIED && retries < kMoveRetries; ++retries) {
        name = nextTempName();
        if (name.empty()) return {};
        rc = DosMove(path, name.c_str());
    }
    return rc == NO_ERROR ? name : std::string{};
}

// The stamps of a file that shares its data with other names are theirs too: left alone.
void resetTimeStamps(const char* name) {
    ULONG links = 0;
    if (LxQueryLinkCount(name, &links) != NO_ERROR || links != 1) return;
    FILESTATUS3 status{};
    if (DosQueryPathInfo(name, FIL_STANDARD, &status, sizeof status) != NO_ERROR) return;
    status.fdateCreation = status.fdateLastAccess = status.fdateLastWrite = makeDate(kResetDate);
    status.ftimeCreation = status.ftimeLastAccess = status.ftimeLastWrite = makeTime(kResetTime);
    DosSetPathInfo(name, FIL_STANDARD, &status, sizeof status, DSPI_WRTTHRU);
}

}  // namespace

FileWork renameMoveOverwrite(const char* path, const char*& deleteName) {
    deleteName = target.nameBuffer;
    copyToNameBuffer(path);
    if (const FileWork overwrite = overwriteFile(path); overwrite != FileWork::Ok) return overwrite;

    const std::string name = moveToTempName(path);
    if (name.empty()) return FileWork::Ok;
    resetTimeStamps(name.c_str());
    copyToNameBuffer(name.c_str());
    return FileWork::Ok;
}

}  // namespace nuko
