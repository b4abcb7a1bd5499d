// DosMove: a rename within one drive that never replaces an existing name, and the test hooks
// that make it fail on request.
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
    lx::ResolvedPath from;
    if (APIRET rc = lx::resolvePath(pszOld, from)) return rc;
    if (!from.exists) return ERROR_FILE_NOT_FOUND;
    lx::ResolvedPath to;
    if (APIRET rc = lx::resolvePath(pszNew, to)) return rc;
    if (to.driveLetter != from.driveLetter) return ERROR_NOT_SAME_DEVICE;
    // A name taken in any letter case is taken: the kernel refuses it (EEXIST, code 5), and no
    // file is ever replaced in between.
    if (to.exists) return ERROR_ACCESS_DENIED;
    if (renameat2(AT_FDCWD, from.linuxPath.c_str(), AT_FDCWD, to.linuxPath.c_str(), RENAME_NOREPLACE) != 0) {
        return lx::fromErrno(errno);
    }
    return NO_ERROR;
}
