// LxTakeSubtree, LxEnterSubtree, LxSuspendSubtree, LxLeaveSubtree: a subdirectory handed to
// another thread's walk. The thread that enters it holds a copy of the parent (a duplicate of
// its descriptor, its identity and the listing of the subdirectory) at the bottom of its own
// directories, so that every rule of the walk holds there as in the thread that listed it: the
// subdirectory is opened through the parent's descriptor without following a link and only
// when it is the directory that was listed, and removed at the end through the same
// descriptor, also by a third thread that the removal was carried over to.
#include "platform/calls/internal.h"
#include "platform/walk/held.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

struct LxSubtree {
    lx::HeldDirectory parent;
    bool entered = false;
};

APIRET LxTakeSubtree(PCSZ pszDirectory, PLXSUBTREE* ppSubtree) {
    if (pszDirectory == nullptr || ppSubtree == nullptr) return ERROR_INVALID_PARAMETER;
    *ppSubtree = nullptr;
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(pszDirectory, entry, false)) return rc;
    if (entry.held == nullptr) return ERROR_PATH_NOT_FOUND;
    const lx::HeldDirectory& parent = *entry.held;
    if (parent.listed.name != entry.name || !S_ISDIR(parent.listed.status.stx_mode)) return ERROR_PATH_NOT_FOUND;
    auto* subtree = new (std::nothrow) LxSubtree;
    if (subtree == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    const int fd = fcntl(parent.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        delete subtree;
        return lx::fromErrno(errno);
    }
    lx::HeldDirectory& copy = subtree->parent;
    copy.driveLetter = parent.driveLetter;
    copy.driveRoot = parent.driveRoot;
    copy.below = parent.below;
    copy.spelled = parent.spelled;
    copy.fd = fd;
    copy.self = parent.self;
    copy.selfStored = parent.selfStored;
    copy.selfStoredRead = parent.selfStoredRead;
    copy.storedUnneeded = parent.storedUnneeded;
    copy.listed = parent.listed;
    // Never taken for fresh on the other thread: what it asks of the name is read again there,
    // and the directory it opens must still be the one listed.
    copy.listed.generation = 0;
    copy.recent = copy.listed;
    *ppSubtree = subtree;
    return NO_ERROR;
}

APIRET LxEnterSubtree(PLXSUBTREE pSubtree) {
    if (pSubtree == nullptr || pSubtree->entered) return ERROR_INVALID_PARAMETER;
    pSubtree->entered = true;
    lx::holdDirectory(pSubtree->parent);
    return NO_ERROR;
}

APIRET LxSuspendSubtree(PLXSUBTREE pSubtree) {
    if (pSubtree == nullptr || !pSubtree->entered) return ERROR_INVALID_PARAMETER;
    lx::releaseDirectory(pSubtree->parent);
    lx::forgetParked();
    pSubtree->entered = false;
    // The change counter is this thread's: nothing read here is taken for fresh on another.
    pSubtree->parent.listed.generation = 0;
    pSubtree->parent.recent.generation = 0;
    return NO_ERROR;
}

void LxLeaveSubtree(PLXSUBTREE pSubtree) {
    if (pSubtree == nullptr) return;
    if (pSubtree->entered) {
        lx::releaseDirectory(pSubtree->parent);
        // The subdirectory a search left open goes with the walk that searched it.
        lx::forgetParked();
    }
    ::close(pSubtree->parent.fd);
    delete pSubtree;
}
