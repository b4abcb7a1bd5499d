// LxQueryLinkCount: how many names share a file's data, the entry itself (never a link's
// target).
#include "platform/calls/internal.h"
#include "platform/walk/held.h"

APIRET LxQueryLinkCount(PCSZ pszPathName, ULONG* pcLinks) {
    if (pszPathName == nullptr || pcLinks == nullptr) return ERROR_INVALID_PARAMETER;
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(pszPathName, entry)) return rc;
    if (!entry.resolved.exists) return ERROR_FILE_NOT_FOUND;
    // The count of another file than the one listed (or moved) under this name is no answer.
    if (!lx::sameInode(entry.resolved.status, entry.expected())) return ERROR_ENTRY_CHANGED;
    *pcLinks = ULONG(entry.resolved.status.stx_nlink);
    return NO_ERROR;
}
