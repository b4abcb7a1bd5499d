// DosSetFileInfo with FIL_QUERYEASIZE: the FEA2LIST of an EAOP2 written as user.NAME extended
// attributes. user.DOSATTRIB holds the file's attributes, not an EA, and is never touched here.
#include "platform/calls/eawrite.h"

#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/walk/held.h"

#include <sys/xattr.h>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lx {
namespace {

// The record's size on OS/2: two 32-bit pointers and oError. The layer reads the EAOP2 that
// the pointer names, whatever length the caller gives beyond that.
constexpr ULONG kEaop2Size = 12;
constexpr std::size_t kListHeader = offsetof(FEA2LIST, list);
constexpr std::size_t kEntryHeader = offsetof(FEA2, szName);
constexpr std::string_view kAttributeStore = std::string_view(kDosAttribName).substr(kUserPrefix.size());

struct EaEntry {
    ULONG offset;  // from the start of the list, for oError
    std::string_view name;
    const char* value;
    USHORT valueLength;
};

// The fields are copied out rather than read in place: the caller's list need not be aligned.
template <typename T>
T fieldAt(const char* base, std::size_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

APIRET readEntries(const FEA2LIST& list, std::vector<EaEntry>& entries, ULONG& failedOffset) {
    const char* base = reinterpret_cast<const char*>(&list);
    ULONG size = fieldAt<ULONG>(base, 0);
    std::size_t offset = kListHeader;
    if (size <= kListHeader) return size == kListHeader ? NO_ERROR : ERROR_EA_LIST_INCONSISTENT;
    for (;;) {
        failedOffset = ULONG(offset);
        if (offset + kEntryHeader > size) return ERROR_EA_LIST_INCONSISTENT;
        ULONG next = fieldAt<ULONG>(base, offset + offsetof(FEA2, oNextEntryOffset));
        BYTE nameLength = fieldAt<BYTE>(base, offset + offsetof(FEA2, cbName));
        USHORT valueLength = fieldAt<USHORT>(base, offset + offsetof(FEA2, cbValue));
        const char* name = base + offset + kEntryHeader;
        if (offset + kEntryHeader + nameLength + 1 + valueLength > size) return ERROR_EA_LIST_INCONSISTENT;
        if (nameLength == 0 || name[nameLength] != '\0' || std::memchr(name, '\0', nameLength) != nullptr)
            return ERROR_INVALID_EA_NAME;
        if (std::string_view(name, nameLength) == kAttributeStore) return ERROR_ACCESS_DENIED;
        entries.push_back({ULONG(offset), std::string_view(name, nameLength), name + nameLength + 1, valueLength});
        if (next == 0) return NO_ERROR;
        offset += next;
    }
}

APIRET writeEa(int fd, const EaEntry& entry) {
    std::string name = std::string(kUserPrefix) + std::string(entry.name);
    if (entry.valueLength == 0) {
        // An EA that is not there, or cannot be there at all, is as removed as it gets.
        if (lx::retryInterrupted([&] { return fremovexattr(fd, name.c_str()); }) == 0 || errno == ENODATA ||
            errno == ENOTSUP)
            return NO_ERROR;
        return fromErrno(errno);
    }
    if (lx::retryInterrupted([&] { return fsetxattr(fd, name.c_str(), entry.value, entry.valueLength, 0); }) == 0)
        return NO_ERROR;
    return errno == ENOTSUP ? ERROR_EAS_NOT_SUPPORTED : fromErrno(errno);
}

}  // namespace

APIRET writeEaList(int fd, EAOP2& eaop) {
    if (eaop.fpFEA2List == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<EaEntry> entries;
    ULONG failedOffset = 0;
    eaop.oError = 0;
    APIRET rc = readEntries(*eaop.fpFEA2List, entries, failedOffset);
    if (rc == NO_ERROR) {
        for (const EaEntry& entry : entries) {
            failedOffset = entry.offset;
            rc = writeEa(fd, entry);
            if (rc != NO_ERROR) break;
        }
    }
    if (rc != NO_ERROR) eaop.oError = failedOffset;
    return rc;
}

}  // namespace lx

APIRET DosSetFileInfo(HFILE hf, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf) {
    if (lx::changesRefused()) return ERROR_WRITE_PROTECT;
    if (ulInfoLevel != FIL_QUERYEASIZE) return ERROR_INVALID_LEVEL;
    int fd = lx::descriptorOf(hf);
    if (fd < 0) return ERROR_INVALID_HANDLE;
    if (pInfoBuf == nullptr || cbInfoBuf < lx::kEaop2Size) return ERROR_INVALID_PARAMETER;
    lx::noteChange();
    return lx::writeEaList(fd, *static_cast<EAOP2*>(pInfoBuf));
}
