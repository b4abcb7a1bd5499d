// Placeholders until the real calls land; each is removed as its call is written.
#include "platform/internal.h"
#include "platform/os2.h"
#include "platform/testhooks.h"

// Gives each call a fixed answer and leaves its arguments alone, so that programs link while
// buffers and counts stay as the caller left them. The results differ in kind: file calls report
// that they are not supported, while others imitate an outcome their callers must handle anyway.
APIRET DosFindFirst(PCSZ, HDIR*, ULONG, PVOID, ULONG, ULONG*, ULONG) { return ERROR_NOT_SUPPORTED; }
APIRET DosFindNext(HDIR, PVOID, ULONG, ULONG*) { return ERROR_NOT_SUPPORTED; }
APIRET DosFindClose(HDIR) { return ERROR_NOT_SUPPORTED; }
APIRET DosQueryPathInfo(PCSZ, ULONG, PVOID, ULONG) { return ERROR_NOT_SUPPORTED; }
APIRET DosSetPathInfo(PCSZ, ULONG, PVOID, ULONG, ULONG) { return ERROR_NOT_SUPPORTED; }
APIRET DosDelete(PCSZ) { return ERROR_NOT_SUPPORTED; }
APIRET DosForceDelete(PCSZ) { return ERROR_NOT_SUPPORTED; }
APIRET DosDeleteDir(PCSZ) { return ERROR_NOT_SUPPORTED; }
APIRET DosMove(PCSZ, PCSZ) { return ERROR_NOT_SUPPORTED; }
APIRET DosQueryFSAttach(PCSZ, ULONG, ULONG, FSQBUFFER2*, ULONG*) { return ERROR_NOT_SUPPORTED; }
APIRET DosGetDateTime(DATETIME*) { return ERROR_NOT_SUPPORTED; }
APIRET DosError(ULONG) { return NO_ERROR; }
// Reported as memory running out, with no pointer stored, so a caller must not use its pointer
// after this.
APIRET DosAllocMem(PVOID*, ULONG, ULONG) { return ERROR_NOT_ENOUGH_MEMORY; }
// Succeeds because DosAllocMem above hands out no block to release.
APIRET DosFreeMem(PVOID) { return NO_ERROR; }
APIRET LxPutEnv(PCSZ) { return ERROR_NOT_ENOUGH_MEMORY; }
APIRET LxQueryLinkCount(PCSZ, ULONG*) { return ERROR_NOT_SUPPORTED; }
void LxTestFailAllocation(ULONG) {}
void LxTestForceMoveResult(APIRET, ULONG) {}
ULONG LxTestMoveCalls() { return 0; }
