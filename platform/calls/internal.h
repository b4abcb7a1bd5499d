// platform/calls/: the OS/2 calls on files, extended attributes, memory, the clock and the
// environment (DosOpen, DosRead, DosDelete, DosMove, DosQueryPathInfo, DosSetPathInfo, ...),
// and, in this header, the ground the whole layer stands on: errno to OS/2 codes, the status
// records, the stored attributes, the dry run's refusal. A call on an entry a walk listed goes
// through walk/ (the held directories); DosDelete keeps a file in trash/. walk/ calls back
// into this folder, so the two call each other; names/ is never needed here.
//
// Shared inside platform/ only: how an OS/2 path becomes a Linux path, how errno becomes an
// OS/2 result code, and how a Linux file status becomes an OS/2 one. The programs never include
// this header.
#pragma once

#include "platform/os2.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace lx {

// What every status needs from statx: type, mode, link count, sizes and the four stamps.
inline constexpr unsigned kStatusMask = STATX_BASIC_STATS | STATX_BTIME;

// An OS/2 path resolved onto the Linux file system.
struct ResolvedPath {
    std::string linuxPath;   // absolute Linux path of the named entry
    std::string driveRoot;   // the Linux directory that is the drive's root, no trailing slash
                             // except for "/" itself
    char driveLetter = 0;    // upper case, 'A'..'Z'
    bool exists = false;     // the last component was found (lstat succeeded)
    struct statx status {};  // when `exists`: the entry's own status (never through a link),
                             // with at least kStatusMask asked for
};

// Resolves an OS/2 path (drive optional, `\` or `/` separators, relative to the drive's current
// directory when it does not begin with a separator). `.` and `..` are resolved here, never by
// the kernel, and `..` at a drive's root stays there. Each component resolves to the entry of
// exactly that name, else to the one entry that differs only in letter case; several such
// entries give ERROR_AMBIGUOUS_NAME. A missing last component is no error: the result names it
// as typed, with `exists` false. Missing or non-directory intermediate components give ERROR_PATH_NOT_FOUND; a drive
// that is not mapped gives ERROR_INVALID_DRIVE. A path spelled as on disk costs one statx.
APIRET resolvePath(PCSZ os2Path, ResolvedPath& out);

// The one entry of the directory whose name differs from `name` only in letter case.
// ERROR_FILE_NOT_FOUND when there is none, ERROR_AMBIGUOUS_NAME when there are several.
APIRET findOtherSpelling(const std::string& directory, std::string_view name, std::string& found);

// True once LxRefuseChanges was called (a dry run): every call that changes something then
// returns ERROR_WRITE_PROTECT before it touches anything.
bool changesRefused();

// errno to an OS/2 result code (EACCES/EPERM/EISDIR/EEXIST -> 5, ENOENT -> 2, ENOTDIR -> 3,
// EROFS -> 19, ENOSPC/EDQUOT -> 112, ENOMEM -> 8, EBUSY/ETXTBSY/EAGAIN -> 32, EMFILE -> 4,
// EXDEV -> 17, ENOTEMPTY -> 145, ENAMETOOLONG -> 206, anything else ERROR_GEN_FAILURE).
APIRET fromErrno(int error);

// A call interrupted by a signal is made again: EINTR says nothing about the entry, and taken
// as a failure it would cost a file or a directory for nothing. `call` returns a negative
// value with errno set when it fails.
template <typename Call>
auto retryInterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// The extended attribute that keeps hidden, system and archive, as Samba names it; the EA
// calls never show or write it.
inline constexpr char kDosAttribName[] = "user.DOSATTRIB";
inline constexpr std::string_view kUserPrefix = "user.";

// The attribute bits kept in user.DOSATTRIB, in every form Samba, Wine and dosemu2 write:
// hidden, system and archive only (read-only always comes from the permission bits). 0 when
// the attribute is missing, unreadable, or the file system has none.
ULONG parseDosAttrib(const char* value, std::size_t size);
// The user.DOSATTRIB value that records read-only, hidden, system and archive of `attributes`,
// in the form of the value now stored (`present`, `size` bytes; 0 when there is none): Samba's
// binary form again with only its attribute bits and their valid flag changed, so that its
// creation time and every other byte survive; otherwise the text "0x%x" and one NUL. Written
// into `out` without allocating, so that it can stand between two mode changes; returns its
// length. A present value longer than kDosAttribMax is rewritten as text.
inline constexpr std::size_t kDosAttribMax = 256;
std::size_t dosAttribValue(const char* present, std::size_t size, ULONG attributes, char (&out)[kDosAttribMax]);
// A file system that has no user attributes is remembered by its device and not asked again.
ULONG storedAttributesOfFd(int fd);  // fgetxattr
// `name` within the open directory `directory` (or an absolute path with AT_FDCWD), never
// through a link; `status` is the entry's. `error`, when given, gets the errno's code of a read
// that failed for another reason than there being no record or no permission to read it (0
// otherwise): such a 0 is not the entry's bits, and must not be taken for them.
ULONG storedAttributesAt(int directory, const char* name, const struct statx& status, APIRET* error = nullptr);
// A status query of a typed name whose record it may not read (EACCES, EPERM) answers without
// the stored bits; a change of that name that follows keeps them as stored instead of taking
// the answer's 0 for them (pathinfo.cpp keeps the last such name).
void noteQueriedRecord(const std::string& key, bool read);
bool queriedRecordUnread(const std::string& key);
// A path that the kernel follows to the entry itself (a descriptor's /proc name).
ULONG storedAttributesByPath(const char* path, const struct statx& status);

// Fills a whole FILESTATUS3 from a statx result (asked with kStatusMask) and the stored bits:
// directory from the type, read-only from the owner's write permission, local two-second
// stamps (creation = birth time where reported, else last write), 64-bit sizes.
void fillStatus(const struct statx& status, ULONG storedBits, FILESTATUS3& out);

// DosQueryFileInfo's FIL_STANDARD: the status of an open descriptor, filled exactly as
// DosQueryPathInfo fills that of a path.
APIRET statusOfFd(int fd, FILESTATUS3& out);

// The test hook LxTestFailStep: true (errno set) when this call of the step is to fail.
bool faulted(int step);

// The environment variables that the layer looks at for every entry of a walk: the drives,
// the trash and the time zone. While a thread's walk holds a directory, each is read once and
// kept until the walk ends (the programs change none of them while they walk, and LxPutEnv
// forgets them all the same); outside a walk every call reads it anew, so that a change made
// between two walks is always seen.
enum class WalkVariable { Drives, Trash, Zone };
// The variable's value, nullptr when it is not set.
const char* walkEnvironment(WalkVariable variable);
// A thread's walk begins (true: its first directory held) or ends.
void keepWalkEnvironment(bool walking);

}  // namespace lx
