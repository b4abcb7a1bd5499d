// DosMove: a rename within one drive that never replaces an existing name, and the test hooks
// that make it fail on request.
#include "platform/held.h"
#include "platform/internal.h"
#include "platform/testhooks.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace {

ULONG moveCalls = 0;
APIRET forcedResult = NO_ERROR;
ULONG forcedTimes = 0;

}  // namespace

void LxTestForceMoveResult(APIRET code, ULONG times) {
    forcedResult = code;
    forcedTimes = times;
}

ULONG LxTestMoveCalls() { return moveCalls; }

APIRET DosMove(PCSZ pszOld, PCSZ pszNew) {
    ++moveCalls;
    if (forcedTimes > 0) {
        --forcedTimes;
        return forcedResult;
    }
    if (pszOld == nullptr || pszNew == nullptr) return ERROR_INVALID_PARAMETER;
    lx::Entry from;
    if (APIRET rc = lx::locate(pszOld, from)) return rc;
    if (!from.resolved.exists) return ERROR_FILE_NOT_FOUND;
    lx::Entry to;
    if (APIRET rc = lx::locate(pszNew, to)) return rc;
    if (to.resolved.driveLetter != from.resolved.driveLetter) return ERROR_NOT_SAME_DEVICE;
    // A name taken in any letter case is taken: the kernel refuses it (EEXIST, code 5), and no
    // file is ever replaced in between.
    if (to.resolved.exists) return ERROR_ACCESS_DENIED;
    lx::noteChange();
    // Both names are reached through the directories that hold them, so a directory swapped
    // for a link meanwhile cannot carry the file elsewhere.
    if (lx::retryInterrupted([&] {
            return renameat2(from.directory, from.name.c_str(), to.directory, to.name.c_str(), RENAME_NOREPLACE);
        }) != 0) {
        return lx::fromErrno(errno);
    }
    return NO_ERROR;
}
