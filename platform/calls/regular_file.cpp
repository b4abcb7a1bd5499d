// LxQueryRegularFile: whether a name holds a regular file, the one kind of entry DosOpen opens,
// so that a caller can tell a refusal for the kind of entry from a refusal of the file itself.
#include "platform/calls/internal.h"
#include "platform/walk/held.h"

#include <sys/stat.h>

APIRET LxQueryRegularFile(PCSZ pszPathName, bool* pfRegular) {
    if (pszPathName == nullptr || pfRegular == nullptr) return ERROR_INVALID_PARAMETER;
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(pszPathName, entry)) return rc;
    if (!entry.resolved.exists) return ERROR_FILE_NOT_FOUND;
    // What another file than the one listed (or moved) under this name is, is no answer.
    if (!lx::sameInode(entry.resolved.status, entry.expected())) return ERROR_ENTRY_CHANGED;
    *pfRegular = S_ISREG(entry.resolved.status.stx_mode);
    return NO_ERROR;
}
