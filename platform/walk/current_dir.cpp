// DosQueryCurrentDisk and DosQueryCurrentDir: the current disk is the drive whose root holds
// the working directory most specifically; each drive's current directory is the working
// directory below its root, or the root itself.
#include "platform/calls/internal.h"
#include "platform/walk/drives.h"

#include <sys/stat.h>

#include <cstring>

APIRET DosQueryCurrentDisk(ULONG* pdisknum, ULONG* plogical) {
    if (pdisknum == nullptr || plogical == nullptr) return ERROR_INVALID_PARAMETER;
    *pdisknum = 0;
    *plogical = lx::mappedDrives();
    char letter = 0;
    if (APIRET rc = lx::currentDrive(letter)) return rc;
    *pdisknum = ULONG(letter - 'A' + 1);
    return NO_ERROR;
}

APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, ULONG* pcbBuf) {
    if (pBuf == nullptr || pcbBuf == nullptr || disknum > 26) return ERROR_INVALID_PARAMETER;
    char letter = 0;
    if (disknum == 0) {
        if (APIRET rc = lx::currentDrive(letter)) return rc;
    } else {
        letter = char('A' + disknum - 1);
    }
    std::string root;
    if (!lx::driveRoot(letter, root)) return ERROR_INVALID_DRIVE;
    // A drive whose directory is missing is a drive that is not ready.
    struct stat status {};
    if (stat(root.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return ERROR_NOT_READY;

    std::vector<std::string> components;
    if (APIRET rc = lx::currentDirectory(letter, components)) return rc;
    std::string text;
    for (const std::string& component : components) {
        if (!text.empty()) text += '\\';
        text += component;
    }
    if (text.size() + 1 > *pcbBuf) {
        *pcbBuf = ULONG(text.size() + 1);
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memcpy(pBuf, text.c_str(), text.size() + 1);
    *pcbBuf = ULONG(text.size() + 1);
    return NO_ERROR;
}
