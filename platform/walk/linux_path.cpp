// LxOs2PathOfLinuxPath: an absolute Linux path (as find prints it) written as the OS/2 path
// that leads to the very same place: the drive whose root holds it most specifically, then
// the rest. Compared as text with the roots as OS2_DRIVES gives them, so that the path the
// layer builds back from it is the one the user's tool printed.
#include "platform/os2.h"
#include "platform/walk/drives.h"

#include <cstring>
#include <string_view>

APIRET LxOs2PathOfLinuxPath(PCSZ pszLinuxPath, PSZ pszOs2Path, ULONG cbOs2Path) {
    if (pszLinuxPath == nullptr || pszOs2Path == nullptr || pszLinuxPath[0] != '/') return ERROR_INVALID_PARAMETER;
    char best = 0;
    std::string_view bestRest;
    if (!lx::driveHolding(pszLinuxPath, best, bestRest)) return ERROR_INVALID_DRIVE;
    if (3 + bestRest.size() >= cbOs2Path) return ERROR_BUFFER_OVERFLOW;
    pszOs2Path[0] = best;
    pszOs2Path[1] = ':';
    pszOs2Path[2] = '\\';
    for (std::size_t i = 0; i < bestRest.size(); ++i) pszOs2Path[3 + i] = bestRest[i] == '/' ? '\\' : bestRest[i];
    pszOs2Path[3 + bestRest.size()] = '\0';
    return NO_ERROR;
}
