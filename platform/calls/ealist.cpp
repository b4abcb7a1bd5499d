// DosEnumAttribute: the EAs of a file are its user.NAME extended attributes, in byte order of
// their names, listed without their values. user.DOSATTRIB holds the file's attributes, not an
// EA, and other name spaces (security., trusted., system.) are no EAs either.
#include "platform/calls/filehandles.h"
#include "platform/calls/internal.h"
#include "platform/os2.h"
#include "platform/walk/held.h"

#include <sys/types.h>
#include <sys/xattr.h>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kEntryHeader = offsetof(DENA2, szName);
constexpr USHORT kMaxValueLength = 0xFFFF;
constexpr std::size_t kEntryAlignment = 4;

// A path (never through a link) or an open descriptor.
struct EaSource {
    std::string path;
    int fd = -1;

    ssize_t list(char* buffer, std::size_t size) const {
        return lx::retryInterrupted(
            [&] { return fd >= 0 ? flistxattr(fd, buffer, size) : llistxattr(path.c_str(), buffer, size); });
    }
    ssize_t valueSize(const std::string& name) const {
        return lx::retryInterrupted([&] {
            return fd >= 0 ? fgetxattr(fd, name.c_str(), nullptr, 0)
                           : lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        });
    }
};

APIRET findSource(ULONG refType, const void* file, EaSource& source) {
    if (refType == ENUMEA_REFTYPE_FHANDLE) {
        source.fd = lx::descriptorOf(*static_cast<const HFILE*>(file));
        return source.fd < 0 ? ERROR_INVALID_HANDLE : NO_ERROR;
    }
    if (refType != ENUMEA_REFTYPE_PATH) return ERROR_INVALID_PARAMETER;
    lx::Entry entry;
    APIRET rc = lx::locate(static_cast<PCSZ>(file), entry);
    if (rc != NO_ERROR) return rc;
    if (!entry.resolved.exists) return ERROR_FILE_NOT_FOUND;
    // Within a directory a walk holds, the entry is reached through that directory's
    // descriptor; the last component is never followed (l* calls).
    source.path = entry.held != nullptr ? lx::descriptorPath(entry.directory, entry.name) : entry.name;
    return NO_ERROR;
}

// The raw list of names; empty where the file system keeps no extended attributes.
APIRET readNameList(const EaSource& source, std::string& raw) {
    for (;;) {
        ssize_t size = source.list(nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? NO_ERROR : lx::fromErrno(errno);
        raw.resize(std::size_t(size));
        if (size == 0) return NO_ERROR;
        ssize_t got = source.list(raw.data(), raw.size());
        if (got >= 0) {
            raw.resize(std::size_t(got));
            return NO_ERROR;
        }
        if (errno != ERANGE) return lx::fromErrno(errno);  // ERANGE: the list grew meanwhile
    }
}

APIRET listEaNames(const EaSource& source, std::vector<std::string>& names) {
    std::string raw;
    APIRET rc = readNameList(source, raw);
    if (rc != NO_ERROR) return rc;
    for (std::size_t start = 0; start < raw.size();) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        std::string_view name(raw.data() + start, end - start);
        if (name.size() > lx::kUserPrefix.size() && name.substr(0, lx::kUserPrefix.size()) == lx::kUserPrefix &&
            name != lx::kDosAttribName)
            names.emplace_back(name);
        start = end + 1;
    }
    std::sort(names.begin(), names.end());
    return NO_ERROR;
}

// An EA removed between the listing and this question reads as empty.
APIRET valueLength(const EaSource& source, const std::string& name, USHORT& length) {
    ssize_t size = source.valueSize(name);
    if (size < 0) {
        if (errno != ENODATA) return lx::fromErrno(errno);
        size = 0;
    }
    length = size > kMaxValueLength ? kMaxValueLength : USHORT(size);
    return NO_ERROR;
}

void writeEntry(char* at, std::string_view name, USHORT value) {
    DENA2 header{};
    header.cbName = BYTE(name.size());
    header.cbValue = value;
    std::memcpy(at, &header, kEntryHeader);
    std::memcpy(at + kEntryHeader, name.data(), name.size());
    at[kEntryHeader + name.size()] = '\0';
}

void linkEntries(char* previous, ULONG distance) {
    std::memcpy(previous + offsetof(DENA2, oNextEntryOffset), &distance, sizeof distance);
}

}  // namespace

APIRET DosEnumAttribute(ULONG ulRefType, const void* pvFile, ULONG ulEntry, PVOID pvBuf, ULONG cbBuf, ULONG* pulCount,
                        ULONG ulInfoLevel) {
    if (ulInfoLevel != ENUMEA_LEVEL_NO_VALUE) return ERROR_INVALID_LEVEL;
    if (pvFile == nullptr || pulCount == nullptr || ulEntry == 0 || pvBuf == nullptr) return ERROR_INVALID_PARAMETER;
    EaSource source;
    APIRET rc = findSource(ulRefType, pvFile, source);
    if (rc != NO_ERROR) return rc;
    std::vector<std::string> names;
    rc = listEaNames(source, names);
    if (rc != NO_ERROR) return rc;

    char* buffer = static_cast<char*>(pvBuf);
    ULONG wanted = *pulCount;
    ULONG count = 0;
    std::size_t offset = 0;
    char* previous = nullptr;
    for (std::size_t i = ulEntry - 1; i < names.size() && count < wanted; ++i) {
        std::string_view shown = std::string_view(names[i]).substr(lx::kUserPrefix.size());
        std::size_t start = (offset + kEntryAlignment - 1) / kEntryAlignment * kEntryAlignment;
        if (start + kEntryHeader + shown.size() + 1 > cbBuf) {
            if (count == 0) return ERROR_BUFFER_OVERFLOW;
            break;
        }
        USHORT value = 0;
        rc = valueLength(source, names[i], value);
        if (rc != NO_ERROR) return rc;
        if (previous != nullptr) linkEntries(previous, ULONG(buffer + start - previous));
        writeEntry(buffer + start, shown, value);
        previous = buffer + start;
        offset = start + kEntryHeader + shown.size() + 1;
        ++count;
    }
    *pulCount = count;
    return NO_ERROR;
}
