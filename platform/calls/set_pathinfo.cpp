// DosSetPathInfo: writes back what differs from the entry's present state and nothing else, so
// a record written back as it was queried changes nothing (stamps keep their nanoseconds).
#include "platform/calls/internal.h"
#include "platform/calls/times.h"
#include "platform/walk/held.h"

#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr ULONG kStoredBits = FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
constexpr ULONG kWrittenBits = FILE_READONLY | kStoredBits;

// The changes one record asks for, worked out before anything is touched.
struct Changes {
    bool readOnlyOn = false;
    bool readOnlyOff = false;
    bool attributeText = false;  // user.DOSATTRIB is (re)written
    ULONG attributes = 0;
    timespec stamps[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};  // last access, last write
};

bool sameStamp(FDATE a, FTIME b, FDATE c, FTIME d) { return dateWord(a) == dateWord(c) && timeWord(b) == timeWord(d); }

// Zero for both leaves a stamp alone, as on OS/2; so does the stamp it already has.
APIRET stampChange(FDATE date, FTIME time, FDATE presentDate, FTIME presentTime, timespec& stamp) {
    if ((dateWord(date) == 0 && timeWord(time) == 0) || sameStamp(date, time, presentDate, presentTime)) {
        return NO_ERROR;
    }
    std::time_t seconds = 0;
    if (!lx::unpackStamp(date, time, seconds)) return ERROR_INVALID_PARAMETER;
    stamp = timespec{seconds, 0};
    return NO_ERROR;
}

// user.DOSATTRIB as it is stored now, read once before anything is changed.
struct StoredRecord {
    char value[lx::kDosAttribMax];
    std::size_t size = 0;
    bool present = false;  // there is one (possibly empty)
};

// A record that cannot be read is never written over: what it holds (Samba's creation time,
// bits of its own) would be lost for a text made from a guess. Only "there is none" and a file
// system without user attributes read as no record.
APIRET readStoredRecord(const lx::PinnedEntry& entry, StoredRecord& record) {
    const ssize_t size = lx::retryInterrupted(
        [&] { return entry.attributeValue(lx::kDosAttribName, record.value, sizeof record.value); });
    if (size >= 0) {
        record.size = std::size_t(size);
        record.present = true;
        return NO_ERROR;
    }
    if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP) return NO_ERROR;
    return errno == ERANGE ? ERROR_EA_LIST_INCONSISTENT : lx::fromErrno(errno);
}

// user.DOSATTRIB is written when hidden, system or archive change. When only read-only
// changes, an attribute already there is brought along so Samba and Wine see the same bit; a
// file without one keeps having none (a file system without user attributes can still be made
// read-only).
APIRET workOut(const StoredRecord& record, const FILESTATUS3& present, const FILESTATUS3& wanted, Changes& changes) {
    const ULONG differ = present.attrFile ^ wanted.attrFile;
    changes.attributes = wanted.attrFile & kWrittenBits;
    changes.readOnlyOn = (differ & FILE_READONLY) && (wanted.attrFile & FILE_READONLY);
    changes.readOnlyOff = (differ & FILE_READONLY) && !(wanted.attrFile & FILE_READONLY);
    changes.attributeText = (differ & kStoredBits) || ((differ & FILE_READONLY) && record.present);
    if (APIRET rc = stampChange(wanted.fdateLastAccess, wanted.ftimeLastAccess, present.fdateLastAccess,
                                present.ftimeLastAccess, changes.stamps[0])) {
        return rc;
    }
    return stampChange(wanted.fdateLastWrite, wanted.ftimeLastWrite, present.fdateLastWrite, present.ftimeLastWrite,
                       changes.stamps[1]);
}

mode_t writeBitsAllowed() {
    const mode_t mask = umask(0);
    umask(mask);
    // Clearing read-only always gives the owner write permission, whatever the umask says.
    return (0222 & ~mask) | S_IWUSR;
}

// The new mode comes from the entry that is changed, read through its own descriptor, never
// from a status that some other entry could have had.
APIRET setMode(const lx::PinnedEntry& entry, bool readOnly) {
    const mode_t mode = entry.status().stx_mode & 07777;
    const mode_t wanted = readOnly ? mode & ~mode_t(0222) : mode | writeBitsAllowed();
    return entry.setMode(wanted);
}

// Rewritten in the form it was found in, so that Samba's own record keeps its other fields.
APIRET setAttributeText(const lx::PinnedEntry& entry, const StoredRecord& record, ULONG attributes) {
    char value[lx::kDosAttribMax];
    const std::size_t length =
        lx::dosAttribValue(record.present ? record.value : nullptr, record.size, attributes, value);
    return entry.setAttribute(lx::kDosAttribName, value, length);
}

// A mode given for a moment is put back, tried again if it fails; the code of the last try.
APIRET putModeBack(const lx::PinnedEntry& entry, mode_t mode) {
    constexpr int kTries = 3;
    APIRET rc = NO_ERROR;
    for (int i = 0; i < kTries; ++i) {
        rc = entry.setMode(mode);
        if (rc == NO_ERROR) return rc;
    }
    return rc;
}

// Linux lets no one without CAP_FOWNER change user attributes of an entry without write
// permission, its owner included. For an entry that stays read-only the owner is given write
// permission for the moment of the write, and the mode is put back whatever the write did; a
// mode that cannot be put back makes the change fail, so that it is said. Nothing is allocated
// in between, and both mode changes go through the descriptor of the entry that was checked.
APIRET setAttributeTextOfReadOnly(const lx::PinnedEntry& entry, const StoredRecord& record, ULONG attributes) {
    const APIRET rc = setAttributeText(entry, record, attributes);
    const mode_t mode = entry.status().stx_mode & 07777;
    if (rc != ERROR_ACCESS_DENIED || entry.isLink() || (mode & S_IWUSR) != 0) return rc;
    if (entry.setMode(mode | S_IWUSR) != NO_ERROR) return rc;
    const APIRET written = setAttributeText(entry, record, attributes);
    if (const APIRET back = putModeBack(entry, mode); back != NO_ERROR) return back;
    return written;
}

// Write permission is needed to change user attributes, so read-only is cleared before and
// set after the attribute text; when the text cannot be written, the read-only mode is put
// back, so that a failed change leaves the entry as it was.
APIRET apply(const lx::PinnedEntry& entry, const StoredRecord& record, const Changes& changes) {
    if (changes.readOnlyOff) {
        if (APIRET rc = setMode(entry, false)) return rc;
    }
    if (changes.attributeText) {
        const bool staysReadOnly = !changes.readOnlyOff && (entry.status().stx_mode & S_IWUSR) == 0;
        const APIRET rc = staysReadOnly ? setAttributeTextOfReadOnly(entry, record, changes.attributes)
                                        : setAttributeText(entry, record, changes.attributes);
        if (rc != NO_ERROR) {
            if (changes.readOnlyOff) {
                if (const APIRET back = putModeBack(entry, entry.status().stx_mode & 07777)) return back;
            }
            return rc;
        }
    }
    if (changes.readOnlyOn) {
        if (APIRET rc = setMode(entry, true)) return rc;
    }
    if (changes.stamps[0].tv_nsec != UTIME_OMIT || changes.stamps[1].tv_nsec != UTIME_OMIT) {
        if (APIRET rc = entry.setTimes(changes.stamps)) return rc;
    }
    return NO_ERROR;
}

}  // namespace

// DSPI_WRTTHRU asks nothing more on Linux: the inode's metadata goes through the file
// system's journal like any other change. The creation stamp cannot be set and is ignored.
APIRET DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf, ULONG flOptions) {
    if (lx::changesRefused()) return ERROR_WRITE_PROTECT;
    if (pszPathName == nullptr || pInfoBuf == nullptr || (flOptions & ~DSPI_WRTTHRU) != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
    FILESTATUS3 wanted{};
    std::memcpy(&wanted, pInfoBuf, sizeof wanted);

    lx::Entry entry;
    if (APIRET rc = lx::locate(pszPathName, entry)) return rc;
    if (!entry.resolved.exists) return ERROR_FILE_NOT_FOUND;
    // Everything below goes through one descriptor of the entry that was checked.
    lx::PinnedEntry pinned;
    if (APIRET rc = pinned.open(entry)) return rc;
    StoredRecord record;
    if (APIRET rc = readStoredRecord(pinned, record)) return rc;
    FILESTATUS3 present{};
    lx::fillStatus(pinned.status(), record.present ? lx::parseDosAttrib(record.value, record.size) : 0, present);
    // Bits the caller was never shown are not its to clear: they stay as stored.
    if (lx::unreadStoredBits(entry) || (entry.held == nullptr && lx::queriedRecordUnread(entry.key)))
        wanted.attrFile |= present.attrFile & kStoredBits;
    Changes changes;
    if (APIRET rc = workOut(record, present, wanted, changes)) return rc;
    lx::noteChange();
    return apply(pinned, record, changes);
}
