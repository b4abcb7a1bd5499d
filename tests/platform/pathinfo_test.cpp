// DosQueryPathInfo and DosSetPathInfo: attributes from permissions and user.DOSATTRIB, stamps,
// sizes, the absolute form of a path, and writing back only what changed.
#include "platform/os2.h"
#include "support/mapped_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

using support::DriveTest;

namespace {

// A failed query is reported with its path but does not end the test: the caller then goes on with
// a record that started out zeroed.
FILESTATUS3 query(const char* path) {
    FILESTATUS3 status{};
    EXPECT_EQ(DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status), NO_ERROR) << path;
    return status;
}

// Works on a copy, so the caller can go on editing its own record for the next call. The code is
// returned unchecked because some tests expect an error.
APIRET set(const char* path, const FILESTATUS3& status) {
    FILESTATUS3 copy = status;
    return DosSetPathInfo(path, FIL_STANDARD, &copy, sizeof copy, 0);
}

// Reads the host's view directly, past the layer under test, and does not follow a symbolic link
// in the last component.
struct statx statOf(const std::string& path) {
    struct statx status {};
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status), 0);
    return status;
}

// Creates the attribute or replaces the one there, so a loop can store case after case on one
// file. On false, errno still tells why, and callers put it in their skip message.
bool store(const std::string& path, const std::string& value) {
    return setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

std::string stored(const std::string& path) {
    char value[64];
    const ssize_t size = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    return size < 0 ? std::string("<none>") : std::string(value, std::size_t(size));
}

// Sets access and modification time alike. The ASSERT leaves only this helper, so a test would
// still run on after a failure here.
void setStamps(const std::string& path, std::time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

using PathInfo = DriveTest;

TEST_F(PathInfo, ReadOnlyComesFromTheOwnersWritePermissionAndGoesBack) {
    support::writeFile(drive / "f", "x");
    ASSERT_EQ(chmod((drive / "f").c_str(), 0664), 0);
    FILESTATUS3 status = query("C:\\F");
    EXPECT_EQ(status.attrFile, 0u);

    status.attrFile |= FILE_READONLY;
    ASSERT_EQ(set("C:\\F", status), NO_ERROR);
    // All three write bits go, not just the owner's: 0664 becomes 0444.
    EXPECT_EQ(statOf(drive / "f").stx_mode & 07777, 0444);
    EXPECT_EQ(query("C:\\F").attrFile, FILE_READONLY);

    // Write permission comes back as the umask allows, not as it was before: 0444 plus 0222
    // without 022 gives 0644, although the file began as 0664. The umask belongs to the whole
    // process, so it is put back before the checks.
    const mode_t saved = umask(022);
    status.attrFile &= ~FILE_READONLY;
    EXPECT_EQ(set("C:\\F", status), NO_ERROR);
    umask(saved);
    EXPECT_EQ(statOf(drive / "f").stx_mode & 07777, 0644);
    EXPECT_EQ(stored(drive / "f"), "<none>");  // no attribute text made for read-only alone
}

TEST_F(PathInfo, StoredAttributesAreReadInEveryFormTheOthersWrite) {
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the literals; a plain C string would end at the first
    // one.
    const std::string samba5 = "\0\0\x05\0\x05\0\0\0"s + "\x01\0\0\0"s + "\x22\0\0\0"s + std::string(8, '\x7f');
    const std::string samba4 = "\0\0\x04\0\x04\0\0\0"s + "\x01\0\0\0"s + "\x04\0\0\0"s + std::string(16, '\x7f');
    // Holds the same 0x22 as samba5, but the four bytes before it are zero instead of one, and the
    // expected result is then 0: the attribute word counts only when marked as valid.
    const std::string notValid = "\0\0\x05\0\x05\0\0\0"s + "\0\0\0\0"s + "\x22\0\0\0"s + std::string(8, '\0');
    // Text with binary data after its NUL; the number has to be read up to that NUL and the rest
    // ignored.
    const std::string samba3 = "0x20\0\x03\0\x03\0\0\0"s + std::string(20, '\x01');
    // Stored bits are filtered for an ordinary file: 0x30 is reported as 0x20 because the
    // directory bit 0x10 is not taken from the attribute, and text that is no number gives 0.
    const struct {
        std::string value;
        ULONG attributes;
    } cases[] = {
        {"0x22\0"s, 0x22}, {"0x22"s, 0x22}, {"0X6"s, 0x06}, {"0x1\0"s, 0},  // read-only is the permissions'
        {"0x10\0"s, 0},    {"0x30"s, 0x20}, {samba3, 0x20}, {samba5, 0x22},
        {samba4, 0x04},    {notValid, 0},   {"hello"s, 0},  {""s, 0},
    };
    support::writeFile(drive / "f", "x");
    for (const auto& c : cases) {
        if (!store(drive / "f", c.value)) GTEST_SKIP() << "no user extended attributes: " << std::strerror(errno);
        EXPECT_EQ(query("C:\\f").attrFile, c.attributes) << testing::PrintToString(c.value);
    }
}

TEST_F(PathInfo, StoredAttributesAreWrittenAsTextOnlyWhenOneChanges) {
    support::makeDir(drive / "dir");
    FILESTATUS3 status = query("C:\\DIR");
    EXPECT_EQ(status.attrFile, FILE_DIRECTORY);
    status.attrFile |= FILE_HIDDEN | FILE_ARCHIVED;
    const APIRET rc = set("C:\\DIR", status);
    // The operands run from left to right, so errno here is what getxattr left inside stored().
    // Where attributes are supported but this one is missing, that is not ENOTSUP, and the failed
    // set reaches the assertion below.
    if (rc != NO_ERROR && stored(drive / "dir") == "<none>" && errno == ENOTSUP) GTEST_SKIP() << "no user attributes";
    ASSERT_EQ(rc, NO_ERROR);
    // Hidden 0x02 and archived 0x20 make 0x22; the directory bit is in the record but not in the
    // text. The length 5 takes in the closing NUL.
    EXPECT_EQ(stored(drive / "dir"), std::string("0x22\0", 5));
    EXPECT_EQ(query("C:\\dir").attrFile, FILE_DIRECTORY | FILE_HIDDEN | FILE_ARCHIVED);

    // Read-only alone rewrites an attribute text that is there, so both stores agree.
    status.attrFile |= FILE_READONLY;
    ASSERT_EQ(set("C:\\DIR", status), NO_ERROR);
    EXPECT_EQ(stored(drive / "dir"), std::string("0x23\0", 5));
    status.attrFile &= ~(FILE_READONLY | FILE_HIDDEN);
    ASSERT_EQ(set("C:\\DIR", status), NO_ERROR);
    EXPECT_EQ(stored(drive / "dir"), std::string("0x20\0", 5));
    EXPECT_EQ(query("C:\\dir").attrFile, FILE_DIRECTORY | FILE_ARCHIVED);
}

// Samba keeps its creation time and more in the same value: a change of one of the four bits
// rewrites the attribute word alone, and only where a bit really changes.
TEST_F(PathInfo, SambasBinaryFormIsWrittenBackInItsOwnForm) {
    using namespace std::string_literals;
    const std::string creation = "\x11\x22\x33\x44\x55\x66\x77\x08"s;
    // The word 0x90 has bits outside the four that can be changed. They must survive: adding
    // hidden (0x02) gives 0x92.
    const std::string samba5 = "\0\0\x05\0\x05\0\0\0"s + "\x01\0\0\0"s + "\x90\0\0\0"s + creation;
    // The lowest bit of the first word is clear, so the 0xffff after it must not be taken as
    // attributes. Adding system starts from 0 and gives 0x04, while the first word goes from 0x02
    // to 0x03 and keeps its other bit.
    const std::string notValid = "\0\0\x04\0\x04\0\0\0"s + "\x02\0\0\0"s + "\xff\xff\0\0"s + creation + creation;
    const struct {
        std::string before;
        ULONG add;
        std::string after;
    } cases[] = {
        {samba5, FILE_HIDDEN, "\0\0\x05\0\x05\0\0\0"s + "\x01\0\0\0"s + "\x92\0\0\0"s + creation},
        {notValid, FILE_SYSTEM, "\0\0\x04\0\x04\0\0\0"s + "\x03\0\0\0"s + "\x04\0\0\0"s + creation + creation},
    };
    support::makeDir(drive / "dir");
    for (const auto& c : cases) {
        if (!store(drive / "dir", c.before)) GTEST_SKIP() << "no user extended attributes: " << std::strerror(errno);
        FILESTATUS3 status = query("C:\\DIR");
        ASSERT_EQ(set("C:\\DIR", status), NO_ERROR);
        EXPECT_EQ(stored(drive / "dir"), c.before) << "nothing changed, nothing written";
        status.attrFile |= c.add;
        ASSERT_EQ(set("C:\\DIR", status), NO_ERROR);
        EXPECT_EQ(stored(drive / "dir"), c.after);
        EXPECT_EQ(query("C:\\dir").attrFile, status.attrFile);
    }
}

TEST_F(PathInfo, RecordWrittenBackAsQueriedChangesNothing) {
    support::writeFile(drive / "f", "x");
    // An odd second with a fraction cannot be expressed in a two-second stamp, so writing the
    // queried stamps back for real would show as a loss.
    setStamps(drive / "f", 1700000001, 123456789);
    const struct statx before = statOf(drive / "f");
    ASSERT_EQ(set("C:\\f", query("C:\\f")), NO_ERROR);
    const struct statx after = statOf(drive / "f");
    EXPECT_EQ(after.stx_mtime.tv_nsec, 123456789u);
    EXPECT_EQ(after.stx_atime.tv_nsec, 123456789u);
    // A chmod, utimensat or setxattr moves the change time even when it sets the same value, so an
    // equal ctime speaks for no write at all.
    EXPECT_EQ(after.stx_ctime.tv_sec, before.stx_ctime.tv_sec);
    EXPECT_EQ(after.stx_ctime.tv_nsec, before.stx_ctime.tv_nsec);
}

TEST_F(PathInfo, StampsAreLocalTwoSecondTimesWithinOs2sRange) {
    support::writeFile(drive / "f", "x");
    std::tm local{};
    local.tm_year = 2001 - 1900;
    local.tm_mon = 6;
    local.tm_mday = 15;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 31;
    // Lets mktime work out whether summer time applies, so the expected second fits whatever time
    // zone the test runs in.
    local.tm_isdst = -1;
    // The date word holds years since 1980, month and day; the time word holds hours, minutes and
    // seconds halved, so 31 seconds become 15. Before 1980 both words are 0. Past the last year,
    // 1980 + 127 = 2107, the stamp stays at 31 December 2107, 23:59:58.
    const struct {
        std::time_t seconds;
        USHORT date;
        USHORT time;
    } cases[] = {
        {std::mktime(&local), USHORT((21 << 9) | (7 << 5) | 15), USHORT((13 << 11) | (45 << 5) | 15)},
        {86400 * 365, 0, 0},                                                         // 1971
        {std::time_t(7258118400) + 86400 * 40, USHORT((127 << 9) | (12 << 5) | 31),  // 2200
         USHORT((23 << 11) | (59 << 5) | 29)},
    };
    for (const auto& c : cases) {
        setStamps(drive / "f", c.seconds, 0);
        const FILESTATUS3 status = query("C:\\f");
        EXPECT_EQ(dateWord(status.fdateLastWrite), c.date) << c.seconds;
        EXPECT_EQ(timeWord(status.ftimeLastWrite), c.time) << c.seconds;
        EXPECT_EQ(dateWord(status.fdateLastAccess), c.date) << c.seconds;
    }
}

TEST_F(PathInfo, SettingStampsAndLeavingThemWithZero) {
    support::writeFile(drive / "f", "x");
    setStamps(drive / "f", 1700000001, 5);
    FILESTATUS3 status = query("C:\\f");
    status.fdateLastWrite = makeDate(0x0021);  // 1 January 1980
    status.ftimeLastWrite = makeTime(0);
    // Date and time both zero mean "leave this stamp alone", so the access time must keep its
    // second and even its 5 nanoseconds.
    status.fdateLastAccess = makeDate(0);
    status.ftimeLastAccess = makeTime(0);
    ASSERT_EQ(DosSetPathInfo("C:\\f", FIL_STANDARD, &status, sizeof status, DSPI_WRTTHRU), NO_ERROR);
    std::tm local{};
    local.tm_year = 80;
    local.tm_mday = 1;
    local.tm_isdst = -1;
    const struct statx after = statOf(drive / "f");
    EXPECT_EQ(after.stx_mtime.tv_sec, std::mktime(&local));
    EXPECT_EQ(after.stx_atime.tv_sec, 1700000001);
    EXPECT_EQ(after.stx_atime.tv_nsec, 5u);
    EXPECT_EQ(dateWord(query("C:\\f").fdateLastWrite), 0x0021);
}

TEST_F(PathInfo, SparseFileOfFiveGigabytesReportsItsWholeSize) {
    const int fd = open((drive / "big").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extends the file without writing data, so hardly any blocks are allocated. The size needs
    // more than 32 bits: cut to 32, 5 GiB would be reported as 1 GiB.
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
    close(fd);
    const FILESTATUS3 status = query("C:\\big");
    EXPECT_EQ(status.cbFile, 5ULL << 30);
    EXPECT_LT(status.cbFileAlloc, 1ULL << 20);
}

TEST_F(PathInfo, FullNameIsTheAbsoluteOs2Form) {
    support::makeDir(drive / "Work/Sub");
    enter("Work");
    // The name is worked out from the text: "a\.." cancels out without a directory "a", surplus
    // ".." stop at the root, and "sub" keeps its typed case although the directory is "Sub". A
    // drive letter without a backslash starts from the current directory.
    const struct {
        const char* path;
        const char* full;
    } cases[] = {
        {"c:\\a\\..\\b\\.\\c", "C:\\b\\c"},
        {"x.tmp", "C:\\Work\\x.tmp"},
        {"..\\..\\..", "C:\\"},
        {"c:sub/", "C:\\Work\\sub"},
        {"C:\\", "C:\\"},
    };
    for (const auto& c : cases) {
        char full[CCHMAXPATH] = {};
        ASSERT_EQ(DosQueryPathInfo(c.path, FIL_QUERYFULLNAME, full, sizeof full), NO_ERROR) << c.path;
        EXPECT_STREQ(full, c.full) << c.path;
    }
    // The full name has 9 characters and a NUL, which six bytes cannot hold.
    char small[6];
    EXPECT_EQ(DosQueryPathInfo("C:\\abcdef", FIL_QUERYFULLNAME, small, sizeof small), ERROR_BUFFER_OVERFLOW);
}

TEST_F(PathInfo, ResultCodes) {
    support::writeFile(drive / "f", "x");
    FILESTATUS3 status{};
    EXPECT_EQ(DosQueryPathInfo("C:\\missing", FIL_STANDARD, &status, sizeof status), ERROR_FILE_NOT_FOUND);
    // A missing directory on the way has a code of its own, distinct from a missing last
    // component.
    EXPECT_EQ(DosQueryPathInfo("C:\\no\\missing", FIL_STANDARD, &status, sizeof status), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosQueryPathInfo("C:\\f", FIL_STANDARD, &status, 24), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQueryPathInfo("C:\\f", 7, &status, sizeof status), ERROR_INVALID_LEVEL);
    EXPECT_EQ(DosSetPathInfo("C:\\missing", FIL_STANDARD, &status, sizeof status, 0), ERROR_FILE_NOT_FOUND);
    status = query("C:\\f");
    // Each field is within its bit range (1990, month 2, day 31), so only a check against the
    // calendar can refuse it.
    status.fdateLastWrite = makeDate(USHORT((10 << 9) | (2 << 5) | 31));  // 31 February
    EXPECT_EQ(set("C:\\f", status), ERROR_INVALID_PARAMETER);
}

}  // namespace

// A walk's searches take every hidden, system and archive state, so they report those bits
// without reading them; a status written back to such an entry (clearing read-only, or the
// 1980 stamps before an overwrite) must leave user.DOSATTRIB exactly as a write-back of the
// truly read record would, never clearing a bit the walk was not shown.
TEST_F(PathInfo, WriteBackOfAWalksRecordKeepsTheStoredBits) {
    using namespace std::string_literals;
    const std::string creation = "\x11\x22\x33\x44\x55\x66\x77\x08"s;
    const std::string text = "0x27\0"s;  // read-only, hidden, system, archive
    // The word 0xa7 is the 0x27 of the text form plus 0x80, a bit outside the four, which a
    // write-back has to carry along.
    const std::string samba = "\0\0\x05\0\x05\0\0\0"s + "\x01\0\0\0"s + "\xa7\0\0\0"s + creation;
    const struct {
        const char* what;
        std::string value;
        void (*change)(FILESTATUS3&);
    } cases[] = {
        {"text, read-only cleared", text, [](FILESTATUS3& s) { s.attrFile &= ~FILE_READONLY; }},
        {"text, 1980 stamps", text,
         [](FILESTATUS3& s) {
             s.fdateLastWrite = s.fdateLastAccess = makeDate(0x0021);
             s.ftimeLastWrite = s.ftimeLastAccess = makeTime(0);
         }},
        {"Samba, read-only cleared", samba, [](FILESTATUS3& s) { s.attrFile &= ~FILE_READONLY; }},
        {"Samba, 1980 stamps", samba,
         [](FILESTATUS3& s) {
             s.fdateLastWrite = makeDate(0x0021);
             s.ftimeLastWrite = makeTime(0);
         }},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory of its own for each case: a name that led to one directory must not
        // lead to another later in the same process.
        const std::string walkedDir = "w" + std::to_string(run);
        // The increment comes only with the second name, so both directories of a case share one
        // number: w0 and t0, then w1 and t1.
        const std::string typedDir = "t" + std::to_string(run++);
        const std::string walkedOs2 = "C:\\" + walkedDir + "\\f";
        const std::string typedOs2 = "C:\\" + typedDir + "\\f";
        for (const std::string& folder : {walkedDir, typedDir}) {
            support::makeDir(drive / folder);
            const std::string file = drive / (folder + "/f");
            support::writeFile(file, "x");
            if (!store(file, c.value)) GTEST_SKIP() << "no user extended attributes: " << std::strerror(errno);
            // Comes after store(), since setting a user attribute needs write permission on the
            // file. The mode now agrees with the read-only bit in the stored value.
            ASSERT_EQ(chmod(file.c_str(), 0444), 0);
        }
        // As a walk does it: the search lists the file, the walk queries and writes it back.
        HDIR handle = HDIR_CREATE;
        FILEFINDBUF3 found{};
        ULONG count = 1;
        const std::string pattern = "C:\\" + walkedDir + "\\*";
        ASSERT_EQ(DosFindFirst(pattern.c_str(), &handle, 0x27, &found, sizeof found, &count, FIL_STANDARD), NO_ERROR);
        ASSERT_STREQ(found.achName, "f");
        FILESTATUS3 walked = query(walkedOs2.c_str());
        c.change(walked);
        EXPECT_EQ(set(walkedOs2.c_str(), walked), NO_ERROR);
        // Closed only after the write-back, so the query and the set above both happen while the
        // search is open.
        EXPECT_EQ(DosFindClose(handle), NO_ERROR);
        // The same change to a record whose bits were read.
        FILESTATUS3 typed = query(typedOs2.c_str());
        // Makes sure the reference file really shows its three bits; otherwise the two files could
        // match below with the bits lost from both.
        EXPECT_EQ(typed.attrFile & (FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED),
                  ULONG(FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED));
        c.change(typed);
        EXPECT_EQ(set(typedOs2.c_str(), typed), NO_ERROR);

        EXPECT_EQ(stored(drive / (walkedDir + "/f")), stored(drive / (typedDir + "/f")));
        EXPECT_EQ(query(walkedOs2.c_str()).attrFile, query(typedOs2.c_str()).attrFile);
        EXPECT_EQ(statOf(drive / (walkedDir + "/f")).stx_mode, statOf(drive / (typedDir + "/f")).stx_mode);
        // The creation time starts at byte 16, after the 8 leading bytes and two words of 4.
        if (c.value == samba) {
            EXPECT_EQ(stored(drive / (walkedDir + "/f")).substr(16), creation) << "Samba's creation time survives";
        }
    }
}
