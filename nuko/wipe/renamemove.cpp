// Rename-move: after the overwrite, the file takes a time-derived name in its own directory and
// the stamps of 1 January 1980, so that neither its name nor its dates survive it. The layer
// binds the temporary name to the file that was moved: every later call on that name acts on
// that file alone, or fails.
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
    char* buffer = nameScratch();
    if (path == buffer) return;
    std::strncpy(buffer, path, kPathMax);
    buffer[kPathMax] = '\0';
}

// A move never crosses drives, whatever letter case the user typed the target's drive in.
bool onTargetDrive(const std::string& name) { return startsIgnoringCase(name, target.drive); }

std::string nextTempName(const char* path, std::size_t nameAt, int& namesLeft) {
    std::string name = makeTempName(path, makeTempPrefix(), namesLeft, nameAt);
    if (!onTargetDrive(name)) name.clear();
    return name;
}

// DosMove answers 5 when the name was taken meanwhile (or the file is busy): each retry takes a
// fresh name, within the names one file may try. Empty when the file was not moved, with the
// last result of DosMove (0 when no name was free).
std::string moveToTempName(const char* path, std::size_t nameAt, APIRET& rc) {
    rc = NO_ERROR;
    int namesLeft = kTempNamesPerFile;
    std::string name = nextTempName(path, nameAt, namesLeft);
    if (name.empty()) return {};
    rc = DosMove(path, name.c_str());
    for (int retries = 0; rc == ERROR_ACCESS_DENIED && retries < kMoveRetries; ++retries) {
        name = nextTempName(path, nameAt, namesLeft);
        if (name.empty()) return {};
        rc = DosMove(path, name.c_str());
    }
    return rc == NO_ERROR ? name : std::string{};
}

// The stamps of a file that shares its data with other names are theirs too: left alone.
RenameMove resetTimeStamps(const char* name) {
    ULONG links = 0;
    if (const APIRET rc = LxQueryLinkCount(name, &links); rc != NO_ERROR)
        return rc == ERROR_ENTRY_CHANGED ? RenameMove::Changed : RenameMove::StampsKept;
    if (links != 1) return RenameMove::Ok;
    FILESTATUS3 status{};
    if (DosQueryPathInfo(name, FIL_STANDARD, &status, sizeof status) != NO_ERROR) return RenameMove::StampsKept;
    status.fdateCreation = status.fdateLastAccess = status.fdateLastWrite = makeDate(kResetDate);
    status.ftimeCreation = status.ftimeLastAccess = status.ftimeLastWrite = makeTime(kResetTime);
    if (DosSetPathInfo(name, FIL_STANDARD, &status, sizeof status, DSPI_WRTTHRU) != NO_ERROR)
        return RenameMove::StampsKept;
    return RenameMove::Ok;
}

}  // namespace

RenameMove renameMoveOverwrite(const char* path, const char*& deleteName, std::size_t nameAt) {
    deleteName = nameScratch();
    copyToNameBuffer(path);
    switch (overwriteFile(path)) {
    case FileWork::Ok: break;
    case FileWork::Abort: return RenameMove::Abort;
    case FileWork::Failed: return RenameMove::Failed;
    }

    APIRET rc = NO_ERROR;
    const std::string name = moveToTempName(path, nameAt, rc);
    if (rc == ERROR_ENTRY_CHANGED) return RenameMove::Changed;
    // A file gone since it was listed is said by its deletion, as any vanished file.
    if (rc == ERROR_FILE_NOT_FOUND) return RenameMove::Ok;
    if (name.empty()) return RenameMove::NotMoved;
    copyToNameBuffer(name.c_str());
    return resetTimeStamps(name.c_str());
}

}  // namespace nuko
