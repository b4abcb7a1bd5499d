// DosQueryPathInfo: the status of the named entry itself (a link is never followed at the end
// of a path), or the absolute OS/2 form of a path.
#include "platform/internal.h"
#include "platform/paths.h"

#include <cstring>
#include <string>

namespace {

APIRET queryStatus(PCSZ path, PVOID buffer, ULONG size) {
    if (size < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
    // Kept from call to call: a walk queries file after file.
    thread_local lx::ResolvedPath resolved;
    if (APIRET rc = lx::resolvePath(path, resolved)) return rc;
    if (!resolved.exists) return ERROR_FILE_NOT_FOUND;
    FILESTATUS3 status {};
    lx::fillStatus(resolved.status, lx::storedAttributesOfPath(resolved.linuxPath.c_str()), status);
    std::memcpy(buffer, &status, sizeof status);
    return NO_ERROR;
}

// "C:\DIR\NAME": the drive in capitals, the components as typed with the dots applied. The
// disk is not looked at, so the path need not exist.
APIRET queryFullName(PCSZ path, PVOID buffer, ULONG size) {
    lx::LexicalPath lexical;
    if (APIRET rc = lx::parsePath(path, lexical)) return rc;
    std::string full{lexical.driveLetter, ':'};
    for (char c : lexical.below) full += c == '/' ? '\\' : c;
    if (lexical.below.empty()) full += '\\';
    if (full.size() + 1 > size) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    return NO_ERROR;
}

}  // namespace

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf) {
    if (pszPathName == nullptr || pInfoBuf == nullptr) return ERROR_INVALID_PARAMETER;
    switch (ulInfoLevel) {
    case FIL_STANDARD: return queryStatus(pszPathName, pInfoBuf, cbInfoBuf);
    case FIL_QUERYFULLNAME: return queryFullName(pszPathName, pInfoBuf, cbInfoBuf);
    default: return ERROR_INVALID_LEVEL;
    }
}
