// Hidden, system and archive live in the extended attribute user.DOSATTRIB, the store that
// Samba, Wine and dosemu2 share. Reading accepts every form they write: "0x" and hex digits
// (with or without a NUL, possibly followed by Samba's binary versions 1 to 3, which repeat
// the text), and Samba's newer form with an empty text and a binary version 4 or 5.
#include "platform/calls/internal.h"
#include "platform/walk/held.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace lx {
namespace {

constexpr ULONG kStoredBits = FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
constexpr std::size_t kValueMax = 256;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void putLittleEndian32(unsigned char* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Samba 4.9 and later: 00, a pad byte, the version twice as 16-bit words (4 or 5), padding to
// byte 8, the valid-flags word, then the attribute word at byte 12.
constexpr std::size_t kVersionAt = 2;
constexpr std::size_t kValidAt = 8;
constexpr std::size_t kAttribAt = 12;
constexpr std::uint32_t kAttribValid = 0x1;

bool isBinaryForm(const unsigned char* bytes, std::size_t size) {
    if (size < kAttribAt + 4 || bytes[0] != 0) return false;
    const unsigned version = bytes[kVersionAt] | bytes[kVersionAt + 1] << 8;
    return version == 4 || version == 5;
}

ULONG binaryAttributes(const unsigned char* bytes, std::size_t size) {
    if (!isBinaryForm(bytes, size)) return 0;
    if ((littleEndian32(bytes + kValidAt) & kAttribValid) == 0) return 0;
    return ULONG(littleEndian32(bytes + kAttribAt));
}

}  // namespace

ULONG parseDosAttrib(const char* value, std::size_t size) {
    if (size == 0) return 0;
    if (value[0] == '\0') return binaryAttributes(reinterpret_cast<const unsigned char*>(value), size) & kStoredBits;
    if (size < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
    ULONG bits = 0;
    for (std::size_t i = 2; i < size && i < 10 && hexDigit(value[i]) >= 0; ++i) {
        bits = bits << 4 | ULONG(hexDigit(value[i]));
    }
    return bits & kStoredBits;
}

std::size_t dosAttribValue(const char* present, std::size_t size, ULONG attributes, char (&out)[kDosAttribMax]) {
    constexpr ULONG kWrittenBits = FILE_READONLY | kStoredBits;
    const auto* bytes = reinterpret_cast<const unsigned char*>(present);
    if (present == nullptr || size > kDosAttribMax || !isBinaryForm(bytes, size)) {
        const int length = std::snprintf(out, kDosAttribMax, "0x%x", unsigned(attributes & kWrittenBits));
        return std::size_t(length) + 1;
    }
    // Samba keeps more in its attribute word than these four bits; those stay as they were,
    // unless the word was not valid at all.
    std::memcpy(out, present, size);
    auto* value = reinterpret_cast<unsigned char*>(out);
    const std::uint32_t valid = littleEndian32(bytes + kValidAt);
    const std::uint32_t kept = (valid & kAttribValid) != 0 ? littleEndian32(bytes + kAttribAt) & ~kWrittenBits : 0;
    putLittleEndian32(value + kAttribAt, kept | (attributes & kWrittenBits));
    putLittleEndian32(value + kValidAt, valid | kAttribValid);
    return size;
}

namespace {

// A file system without user attributes answers every read with ENOTSUP; once one has, its
// device is not asked again (by the same thread: each thread of a walk keeps its own list).
thread_local std::vector<std::pair<unsigned, unsigned>> devicesWithout;

bool lacksUserAttributes(const struct statx& status) {
    for (const auto& device : devicesWithout) {
        if (device.first == status.stx_dev_major && device.second == status.stx_dev_minor) return true;
    }
    return false;
}

ULONG answer(ssize_t size, const char* value, const struct statx& status, APIRET* error = nullptr) {
    if (error != nullptr) *error = NO_ERROR;
    if (size >= 0) errno = 0;
    if (size > 0) return parseDosAttrib(value, std::size_t(size));
    if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP) && !lacksUserAttributes(status))
        devicesWithout.emplace_back(status.stx_dev_major, status.stx_dev_minor);
    // An entry one may not read shows no bits, as before (errno stays EACCES or EPERM for the
    // caller to note); a change of it reads them again, and refuses what it cannot read.
    const bool told = errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EACCES || errno == EPERM;
    if (size < 0 && error != nullptr && !told) *error = errno == ERANGE ? ERROR_EA_LIST_INCONSISTENT : fromErrno(errno);
    return 0;
}

}  // namespace

ULONG storedAttributesByPath(const char* path, const struct statx& status) {
    if (lacksUserAttributes(status)) return 0;
    char value[kValueMax];
    const ssize_t size = retryInterrupted([&] { return getxattr(path, kDosAttribName, value, sizeof value); });
    return answer(size, value, status);
}

// getxattrat(2) (Linux 6.13): the attribute of a name within an open directory, without
// walking the directory's path again. Older kernels lack it; the library may not name it yet.
#if !defined(SYS_getxattrat) && (defined(__x86_64__) || defined(__aarch64__))
#define SYS_getxattrat 464
#endif

ULONG storedAttributesAt(int directory, const char* name, const struct statx& status, APIRET* error) {
    if (error != nullptr) *error = NO_ERROR;
    // Linux keeps no user attributes on a link.
    if (S_ISLNK(status.stx_mode) || lacksUserAttributes(status)) return 0;
    char value[kValueMax];
#ifdef SYS_getxattrat
    static std::atomic<bool> lacking = false;
    if (!lacking) {
        struct {
            std::uint64_t value;
            std::uint32_t size;
            std::uint32_t flags;
        } args{reinterpret_cast<std::uintptr_t>(value), sizeof value, 0};
        const long size = retryInterrupted([&] {
            return syscall(SYS_getxattrat, directory, name, AT_SYMLINK_NOFOLLOW, kDosAttribName, &args, sizeof args);
        });
        if (size >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL)) {
            return answer(ssize_t(size), value, status, error);
        }
        // A filter that refuses the call unseen answers as the kernel never would for an
        // attribute one may read.
        if (errno == ENOSYS) lacking = true;
    }
#endif
    const std::string path = directory == AT_FDCWD ? std::string(name) : descriptorPath(directory, name);
    return answer(retryInterrupted([&] { return lgetxattr(path.c_str(), kDosAttribName, value, sizeof value); }), value,
                  status, error);
}

ULONG storedAttributesOfFd(int fd) {
    char value[kValueMax];
    const ssize_t size = fgetxattr(fd, kDosAttribName, value, sizeof value);
    return size > 0 ? parseDosAttrib(value, std::size_t(size)) : 0;
}

}  // namespace lx
