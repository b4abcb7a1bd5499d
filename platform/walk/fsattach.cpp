// DosQueryFSAttach: the file system of a drive's root, named as Linux names it (in capitals,
// at most 20 characters), found through the root's mount in /proc/self/mountinfo.
#include "platform/calls/internal.h"
#include "platform/walk/drives.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kNameMax = 20;

// File systems whose data lives on another machine: attach type 4, as a remote drive of OS/2.
bool isNetworkType(std::string_view type) {
    static constexpr std::string_view kNetwork[] = {
        "nfs",         "nfs4",         "cifs",       "smb3",           "smbfs",
        "9p",          "afs",          "ceph",       "coda",           "ncpfs",
        "lustre",      "orangefs",     "fuse.sshfs", "fuse.curlftpfs", "fuse.s3fs",
        "fuse.rclone", "fuse.gcsfuse", "fuse.davfs", "fuse.glusterfs", "fuse.smbnetfs",
        "fuse.cephfs"};
    return std::find(std::begin(kNetwork), std::end(kNetwork), type) != std::end(kNetwork);
}

// The type field of the mountinfo line of one mount: "ID PARENT MAJ:MIN ROOT POINT OPTIONS
// [TAGS...] - TYPE SOURCE SUPER".
bool mountType(unsigned long long mountId, std::string& type) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line)) {
        if (std::strtoull(line.c_str(), nullptr, 10) != mountId) continue;
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) return false;
        const std::size_t start = dash + 3;
        type = line.substr(start, line.find(' ', start) - start);
        return !type.empty();
    }
    return false;
}

bool parseDevice(PCSZ device, char& letter) {
    if (device == nullptr || device[0] == '\0' || device[1] != ':') return false;
    if (device[2] != '\0' && !((device[2] == '\\' || device[2] == '/') && device[3] == '\0')) return false;
    letter = device[0] >= 'a' && device[0] <= 'z' ? char(device[0] - 'a' + 'A') : device[0];
    return letter >= 'A' && letter <= 'Z';
}

// iType, the three lengths, "X:" and its zero, the driver's name and its zero, no attach data.
APIRET writeBuffer(char letter, const std::string& type, bool remote, FSQBUFFER2* buffer, ULONG* length) {
    std::string name;
    for (char c : type.substr(0, kNameMax)) name += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    const ULONG needed = ULONG(offsetof(FSQBUFFER2, szName) + 3 + name.size() + 1);
    if (*length < needed) {
        *length = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    buffer->iType = remote ? FSAT_REMOTEDRV : FSAT_LOCALDRV;
    buffer->cbName = 2;
    buffer->cbFSDName = USHORT(name.size());
    buffer->cbFSAData = 0;
    UCHAR* text = buffer->szName;
    text[0] = UCHAR(letter);
    text[1] = ':';
    text[2] = '\0';
    std::memcpy(text + 3, name.c_str(), name.size() + 1);
    *length = needed;
    return NO_ERROR;
}

}  // namespace

APIRET DosQueryFSAttach(PCSZ pszDeviceName, ULONG /*ulOrdinal*/, ULONG ulFSAInfoLevel, FSQBUFFER2* pfsqb,
                        ULONG* pcbBuffLength) {
    if (pfsqb == nullptr || pcbBuffLength == nullptr) return ERROR_INVALID_PARAMETER;
    if (ulFSAInfoLevel != FSAIL_QUERYNAME) return ERROR_INVALID_LEVEL;
    char letter = 0;
    if (!parseDevice(pszDeviceName, letter)) return ERROR_INVALID_DRIVE;
    std::string root;
    if (!lx::driveRoot(letter, root)) return ERROR_INVALID_DRIVE;
    struct statx status {};
    if (lx::retryInterrupted([&] { return statx(AT_FDCWD, root.c_str(), 0, STATX_MNT_ID, &status); }) != 0)
        return ERROR_NOT_READY;
    std::string type;
    if ((status.stx_mask & STATX_MNT_ID) == 0 || !mountType(status.stx_mnt_id, type)) return ERROR_NOT_READY;
    return writeBuffer(letter, type, isNetworkType(type), pfsqb, pcbBuffLength);
}
