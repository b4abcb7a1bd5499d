// DosMove: a rename within one drive that never replaces an existing name and moves only the
// entry that was listed (or checked) under the old name, and the test hooks that make it fail
// on request.
#include "platform/calls/internal.h"
#include "platform/testhooks.h"
#include "platform/walk/held.h"

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>

namespace {

// Armed before a run; the threads of a walk count their moves together.
std::atomic<ULONG> moveCalls = 0;
std::atomic<APIRET> forcedResult = NO_ERROR;
std::atomic<ULONG> forcedTimes = 0;

int renamed(const lx::Entry& from, const lx::Entry& to) {
    return lx::retryInterrupted(
        [&] { return renameat2(from.directory, from.name.c_str(), to.directory, to.name.c_str(), RENAME_NOREPLACE); });
}

}  // namespace

void LxTestForceMoveResult(APIRET code, ULONG times) {
    forcedResult = code;
    forcedTimes = times;
}

ULONG LxTestMoveCalls() { return moveCalls; }

APIRET DosMove(PCSZ pszOld, PCSZ pszNew) {
    if (lx::changesRefused()) return ERROR_WRITE_PROTECT;
    ++moveCalls;
    for (ULONG times = forcedTimes.load(); times > 0;) {
        if (forcedTimes.compare_exchange_weak(times, times - 1)) return forcedResult;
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
    // The file is pinned first, and the name it takes is looked at right after the rename: a
    // name exchanged for another entry in between has carried that entry instead, which is
    // put back where it was. Both names are reached through the directories that hold them,
    // so a directory swapped for a link meanwhile cannot carry the file elsewhere.
    lx::PinnedEntry pinned;
    if (APIRET rc = pinned.open(from)) return rc == ERROR_ACCESS_DENIED ? ERROR_ENTRY_CHANGED : rc;
    if (renamed(from, to) != 0) return lx::fromErrno(errno);
    lx::atStep(LX_STEP_RENAMED, to);
    struct statx now {};
    if (lx::retryInterrupted([&] {
            return statx(to.directory, to.name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &now);
        }) == 0 &&
        lx::sameInode(now, pinned.status())) {
        lx::bindMoved(to, pinned.status());
        return NO_ERROR;
    }
    renamed(to, from);
    return ERROR_ENTRY_CHANGED;
}
