// LxQueryLinkCount: how many names share a file's data, the entry itself (never a link's
// target).
#include "platform/internal.h"

APIRET LxQueryLinkCount(PCSZ pszPathName, ULONG* pcLinks) {
    if (pszPathName == nullptr || pcLinks == nullptr) return ERROR_INVALID_PARAMETER;
    lx::ResolvedPath entry;
    if (APIRET rc = lx::resolvePath(pszPathName, entry)) return rc;
    if (!entry.exists) return ERROR_FILE_NOT_FOUND;
    *pcLinks = ULONG(entry.status.stx_nlink);
    return NO_ERROR;
}
