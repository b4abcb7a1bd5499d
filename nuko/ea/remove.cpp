// Removing the extended attributes of one file: every EA the options select is listed first,
// then each is deleted by writing it back with no value.
#include "nuko/core/memory.h"
#include "nuko/core/open_file.h"
#include "nuko/ea/ea.h"

#include <cstring>
#include <utility>

namespace nuko {
namespace {

constexpr ULONG kEnumBufferBytes = 4096;
constexpr ULONG kTableStepBytes = 4096;  // the table of selected names grows by 16 slots
constexpr ULONG kSlotBytes = kPartBuffer;
constexpr ULONG kFea2ListFixedBytes = 12;  // cbList and the FEA2 up to its name

// The names of the EAs to delete, in the order the file listed them, one 256-byte slot each.
class SelectedNames {
public:
    bool append(const char* name, BYTE length) {
        if (count_ == capacity_ && !grow()) return false;
        char* slot = table_.as<char>() + count_ * kSlotBytes;
        std::memcpy(slot, name, length);
        slot[length] = '\0';
        ++count_;
        return true;
    }
    ULONG count() const { return count_; }
    const char* name(ULONG index) const { return table_.as<char>() + index * kSlotBytes; }

private:
    bool grow() {
        const ULONG oldBytes = capacity_ * kSlotBytes;
        MemoryBlock bigger(oldBytes + kTableStepBytes);
        if (!bigger) return false;
        if (oldBytes != 0) std::memcpy(bigger.as<char>(), table_.as<char>(), oldBytes);
        table_ = std::move(bigger);
        capacity_ += kTableStepBytes / kSlotBytes;
        return true;
    }

    MemoryBlock table_;
    ULONG capacity_ = 0;
    ULONG count_ = 0;
};

bool isReadOnlyFile(const char* path) {
    FILESTATUS3 status{};
    if (DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status) != NO_ERROR) return false;
    return (status.attrFile & (FILE_READONLY | FILE_DIRECTORY)) == FILE_READONLY;
}

// The file, opened for the EA writes with nobody else reading or writing it meanwhile. A
// read-only file refuses to open for writing, yet /R selects it and EA mode must leave it
// read-only: it is opened for reading alone, and the file system decides whether this user may
// change its EAs.
APIRET openForEas(OpenFile& file, const char* path) {
    constexpr ULONG kOpenFlags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
    const APIRET rc = file.open(path, kOpenFlags, OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE);
    if (rc != ERROR_ACCESS_DENIED || !isReadOnlyFile(path)) return rc;
    return file.open(path, kOpenFlags, OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READONLY);
}

bool isSelected(const char* name) { return settings.eaNames.count == -1 || eaNameListed(name); }

// Lists the file's EAs one entry per call and keeps the selected names. False on any failure.
bool collectSelectedNames(const char* path, SelectedNames& names) {
    MemoryBlock buffer(kEnumBufferBytes);
    if (!buffer) return false;
    for (ULONG entry = 1;; ++entry) {
        ULONG count = 1;
        if (DosEnumAttribute(ENUMEA_REFTYPE_PATH, path, entry, buffer.as<char>(), kEnumBufferBytes, &count,
                             ENUMEA_LEVEL_NO_VALUE) != NO_ERROR)
            return false;
        if (count != 1) return true;
        const auto* found = reinterpret_cast<const DENA2*>(buffer.as<char>());
        char name[kPartBuffer];
        std::memcpy(name, found->szName, found->cbName);
        name[found->cbName] = '\0';
        if (isSelected(name) && !names.append(name, found->cbName)) return false;
    }
}

// Writes the EA back with a value length of 0, which deletes it.
bool removeOne(HFILE file, const char* name) {
    const ULONG length = ULONG(std::strlen(name));
    const ULONG listBytes = kFea2ListFixedBytes + length + 1;
    MemoryBlock block(listBytes);
    if (!block) return false;
    auto* list = reinterpret_cast<FEA2LIST*>(block.as<char>());
    list->cbList = listBytes;
    list->list[0].oNextEntryOffset = 0;
    list->list[0].fEA = 0;
    list->list[0].cbName = BYTE(length);
    list->list[0].cbValue = 0;
    std::memcpy(block.as<char>() + kFea2ListFixedBytes, name, length + 1);
    EAOP2 operation{nullptr, list, 0};
    return DosSetFileInfo(file, FIL_QUERYEASIZE, &operation, sizeof operation) == NO_ERROR;
}

// A file's EAs belong to every name it has: one with names the user did not give keeps them.
bool hasOneName(const OpenFile& file) {
    ULONG links = 0;
    return LxQueryFileLinkCount(file.handle(), &links) == NO_ERROR && links == 1;
}

}  // namespace

int removeEas(const char* path) {
    // Every name is gathered before the first deletion, so that removing EAs cannot shift the
    // entry numbers of the enumeration.
    SelectedNames names;
    if (!collectSelectedNames(path, names)) return -1;
    if (names.count() == 0) return 0;
    OpenFile file;
    if (openForEas(file, path) != NO_ERROR || !hasOneName(file)) return -1;
    for (ULONG i = 0; i < names.count(); ++i)
        if (!removeOne(file.handle(), names.name(i))) return -1;
    return int(names.count());
}

int countSelectedEas(const char* path) {
    SelectedNames names;
    if (!collectSelectedNames(path, names)) return -1;
    return int(names.count());
}

}  // namespace nuko
