// Files read by another thread than the one that opened them. A handle is a slot of its
// thread's table, so a file changes threads by leaving one table for a ticket and entering the
// other's: no table is ever shared, and the ticket passes between the threads under the lock
// of whoever hands it on. The thread that opened a file of a walk's directory also binds the
// name to it when its turn comes, since its search has listed other entries meanwhile.
#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/os2.h"
#include "platform/walk/held.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

struct LxFileTicket {
    int fd = -1;
    lx::DataExtent extent;
};

APIRET LxHandOverFile(HFILE hf, PLXFILE* ppFile) {
    if (ppFile == nullptr) return ERROR_INVALID_PARAMETER;
    const lx::DataExtent* extent = lx::extentOf(hf);
    if (extent == nullptr) return ERROR_INVALID_HANDLE;
    auto* ticket = new (std::nothrow) LxFileTicket;
    if (ticket == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    ticket->extent = *extent;
    ticket->fd = lx::takeOpenFile(hf);
    *ppFile = ticket;
    return NO_ERROR;
}

APIRET LxTakeOverFile(PLXFILE pFile, HFILE* phf) {
    if (pFile == nullptr || phf == nullptr) return ERROR_INVALID_PARAMETER;
    const HFILE handle = lx::addOpenFile(pFile->fd, pFile->extent);
    if (handle == 0) ::close(pFile->fd);
    delete pFile;
    if (handle == 0) return ERROR_TOO_MANY_OPEN_FILES;
    *phf = handle;
    return NO_ERROR;
}

// The file was opened while its search had just listed it, and DosOpen checked that it is the
// file listed: that inode is what the name must still hold, as for a file moved to a name.
APIRET LxBindOpenedFile(PCSZ pszFileName, HFILE hf) {
    if (pszFileName == nullptr) return ERROR_INVALID_PARAMETER;
    const int fd = lx::descriptorOf(hf);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(pszFileName, entry, false)) return rc;
    if (entry.held == nullptr) return ERROR_PATH_NOT_FOUND;
    struct statx opened {};
    if (lx::retryInterrupted([&] { return statx(fd, "", AT_EMPTY_PATH, lx::kStatusMask, &opened); }) != 0)
        return lx::fromErrno(errno);
    lx::bindMoved(entry, opened);
    return NO_ERROR;
}
