// The directory's files that match the mask, one at a time: the abort key, the selection
// tests, the read-only rule and the prompt, then the deletion (or, in EA mode, the removal of
// the file's extended attributes).
#include "nuko/walk/steps.h"

#include "nuko/console/console.h"
#include "nuko/ea/ea.h"
#include "nuko/select/select.h"

#include <cstdio>

namespace nuko::walk {

namespace {

bool eaMode() { return settings.eaNames.count != 0; }

bool isReadOnly(const FILESTATUS3& status) { return (status.attrFile & FILE_READONLY) != 0; }

// Ok: the file is selected; Failed: skip it; Abort.
Result selectFile(DirWorkArea& area) {
    const char* path = area.path;
    FILESTATUS3& status = area.status;
    if (settings.excludePatterns.count > 0 && isExcluded(path)) return Failed;
    if (DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status) != NO_ERROR) return Failed;
    if ((status.attrFile & FILE_DIRECTORY) != 0) return Failed;
    if (settings.dateConditions.count > 0 && !matchDates(status.fdateLastWrite, status.ftimeLastWrite))
        return Failed;
    if (settings.sizeConditions.count > 0 && !matchSizes(status.cbFile)) return Failed;
    if (settings.searchStrings.count > 0) {
        short found = 0;
        const Result result = containsAllStrings(path, found);
        if (result == Abort) return Abort;
        if (result != Ok || found == 0) return Failed;
    }
    if (isReadOnly(status) && settings.deleteReadOnly != 1) return Failed;
    return Ok;
}

// Ok: go on with the file; Failed: the user said No; Abort.
Result askAboutFile(const char* path) {
    if (settings.pauseEachFile != 1) return Ok;
    return obeyAnswer(askDeleteFile(path), settings.pauseEachFile);
}

// Ok: the bit is gone; Failed: it stays (its message printed); StopWalk.
Result clearReadOnly(DirWorkArea& area) {
    area.status.attrFile &= ~FILE_READONLY;
    const APIRET rc = DosSetPathInfo(area.path, FIL_STANDARD, &area.status, sizeof area.status, 0);
    if (rc == NO_ERROR) return Ok;
    if (rc == ERROR_WRITE_PROTECT) {
        std::printf("ERROR: the media in drive %s seems to be write protected\n", target.drive);
        return StopWalk;
    }
    printWithPath(rc == ERROR_ACCESS_DENIED ? "ERROR: access denied %s%s\n"
                                            : "ERROR: cannot remove READ ONLY attribute of file %s%s\n",
                  area.path);
    return Failed;
}

void removeExtendedAttributes(const char* path) {
    const int removed = removeEas(path);
    if (removed > 0) {
        ++counters.filesDeleted;
        if (settings.quiet == 0) printWithPath("%s%s\n", path);
    } else if (removed < 0) {
        printWithPath("ERROR: cannot delete extended attribute(s) of file %s%s\n", path);
    }
}

// One entry of the file search. Ok or Failed: next entry; Abort; StopWalk.
Result processFile(const char* directory, DirWorkArea& area) {
    if (checkAbortKey()) return Abort;
    const char* name = area.findBuffer.achName;
    if (!joinPath(area.path, directory, name)) {
        printPathError(kTooLong, {directory, name});
        return Failed;
    }
    if (const Result result = selectFile(area); result != Ok) return result;
    if (const Result result = askAboutFile(area.path); result != Ok) return result;
    // In EA mode the file stays, and so does its read-only attribute.
    if (!eaMode() && isReadOnly(area.status)) {
        if (const Result result = clearReadOnly(area); result != Ok) return result;
    }
    if (checkAbortKey()) return Abort;
    if (eaMode()) {
        removeExtendedAttributes(area.path);
        return Ok;
    }
    return deleteSelectedFile(area.path);
}

}  // namespace

// Ok, Abort or StopWalk.
Result processFiles(const char* directory, DirWorkArea& area) {
    // No file has an empty name: a name that is neither file nor directory selects nothing.
    if (target.mask[0] == '\0') return Ok;
    if (!joinPath(area.path, directory, target.mask)) return Ok;
    Search search(area.path, kFindFiles, area.findBuffer);
    if (search.ambiguous()) printWithPath(kAmbiguousName, area.path);
    for (; search.found(); search.next()) {
        const Result result = processFile(directory, area);
        if (result == Abort || result == StopWalk) return result;
    }
    return Ok;
}

}  // namespace nuko::walk
