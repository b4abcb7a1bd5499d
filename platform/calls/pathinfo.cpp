// DosQueryPathInfo: the status of the named entry itself (a link is never followed at the end
// of a path), or the absolute OS/2 form of a path.
#include "platform/calls/internal.h"
#include "platform/testhooks.h"
#include "platform/walk/held.h"
#include "platform/walk/paths.h"

#include <cstring>
#include <string>

namespace lx {

namespace {
std::string unreadRecordKey;  // the last typed name whose record its query could not read
}  // namespace

void noteQueriedRecord(const std::string& key, bool read) {
    if (!read)
        unreadRecordKey = key;
    else if (unreadRecordKey == key)
        unreadRecordKey.clear();
}

bool queriedRecordUnread(const std::string& key) { return !key.empty() && key == unreadRecordKey; }

}  // namespace lx

namespace {

// The entry that a search has just listed is answered from what the search read, as long as
// nothing has been changed since: a walk asks about each entry it is given.
APIRET queryStatus(PCSZ path, PVOID buffer, ULONG size) {
    if (size < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
    // Kept from call to call: a walk queries file after file.
    thread_local lx::Entry entry;
    if (APIRET rc = lx::locate(path, entry)) return rc;
    if (!entry.resolved.exists) {
        lx::atStep(LX_STEP_FREE, entry);
        return ERROR_FILE_NOT_FOUND;
    }
    if (const lx::ListedEntry* listing = entry.freshListing()) {
        std::memcpy(buffer, &listing->record, sizeof listing->record);
        lx::afterQuery(entry);
        return NO_ERROR;
    }
    FILESTATUS3 status{};
    const struct statx& found = entry.resolved.status;
    // An entry of a walk whose search needs no hidden, system or archive bit is answered
    // without them, as its search listed it; a write-back keeps what is stored.
    const bool unread = entry.held != nullptr && entry.held->storedUnneeded;
    // A record that cannot be read is not "no bits": a caller would write its guess back.
    APIRET unreadable = NO_ERROR;
    errno = 0;
    const ULONG stored = unread ? 0 : lx::storedAttributesAt(entry.directory, entry.name.c_str(), found, &unreadable);
    if (unreadable != NO_ERROR) return unreadable;
    if (entry.held == nullptr) lx::noteQueriedRecord(entry.key, errno != EACCES && errno != EPERM);
    lx::fillStatus(found, stored, status);
    std::memcpy(buffer, &status, sizeof status);
    if (entry.held != nullptr) {
        // What was just read answers the next call about the same entry, until anything changes.
        lx::ListedEntry& recent = entry.held->recent;
        recent.name = entry.name;
        recent.status = found;
        recent.record = status;
        recent.generation = lx::changeGeneration();
        recent.storedRead = !unread;
        recent.readHere = true;
    }
    lx::rememberQueried(entry);
    lx::afterQuery(entry);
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
