// DosFindFirst/DosFindNext/DosFindClose: names, attribute masks, links, mount points, codes.
#include "mount_child.h"
#include "platform/os2.h"
#include "support/mapped_drive.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using support::DriveTest;

namespace {

// When first is anything but NO_ERROR, names stays empty, so a caller that compares names alone
// also notices a search that failed to open.
struct Listing {
    APIRET first = 0;                // result of DosFindFirst
    std::vector<std::string> names;  // sorted
};

// Runs one whole search, a single entry per call. HDIR_CREATE asks for a new handle, which the
// later calls use. The search is closed again before returning, so two calls in a row do not share
// a handle.
Listing list(const std::string& spec, ULONG mask) {
    Listing listing;
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 found{};
    ULONG count = 1;
    listing.first = DosFindFirst(spec.c_str(), &handle, mask, &found, sizeof found, &count, FIL_STANDARD);
    if (listing.first != NO_ERROR) return listing;
    // DosFindFirst has already put the first match into found, so the body must run before
    // DosFindNext overwrites it. The count is both input and output, hence the reset to 1 ahead of
    // the next call.
    do {
        listing.names.push_back(found.achName);
        count = 1;
    } while (DosFindNext(handle, &found, sizeof found, &count) == NO_ERROR);
    // The loop stops on any code other than NO_ERROR. Asking once more shows that the search had
    // run out, and that an exhausted search keeps answering the same way until it is closed.
    EXPECT_EQ(DosFindNext(handle, &found, sizeof found, &count), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    // Directory order depends on the file system, so names are compared in byte order: "." and
    // ".." come before letters, and capitals before small letters, as in "Dir", "top".
    std::sort(listing.names.begin(), listing.names.end());
    return listing;
}

using Names = std::vector<std::string>;

// The stored value includes the terminating zero byte, hence the + 1. Flags of 0 create the
// attribute or replace it. On false, errno tells why.
bool storeAttributes(const std::string& path, const char* text) {
    return setxattr(path.c_str(), "user.DOSATTRIB", text, std::strlen(text) + 1, 0) == 0;
}

using Find = DriveTest;

// The low byte of a mask lets kinds of entries in besides plain files, and the high byte demands
// an attribute. Thus 0x0027 adds h.txt and s.txt to the plain files, 0x0037 adds the directories
// too, and 0x1037 keeps the directories alone.
TEST_F(Find, AttributeMasksAsOnOs2) {
    support::writeFile(drive / "d/a.txt", "a");
    support::writeFile(drive / "d/h.txt", "h");
    support::writeFile(drive / "d/s.txt", "s");
    support::writeFile(drive / "d/r.txt", "r");
    support::makeDir(drive / "d/sub");
    // The target is relative to d, so lnk leads to d/sub. It is nevertheless expected among the
    // files, even with mask 0, and is missing where a directory is demanded.
    ASSERT_EQ(symlink("sub", (drive / "d/lnk").c_str()), 0);
    // Without write permission bits r.txt counts as read-only. That does not hide it from mask
    // 0x0000, but makes it the sole match for 0x0127.
    ASSERT_EQ(chmod((drive / "d/r.txt").c_str(), 0444), 0);
    // Hidden and system have no counterpart in the permission bits, so they are set through the
    // extended attribute. A file system that refuses it cannot host this test, which is then
    // skipped rather than failed.
    if (!storeAttributes(drive / "d/h.txt", "0x2") || !storeAttributes(drive / "d/s.txt", "0x4")) {
        GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
    }
    const struct {
        ULONG mask;
        Names names;
    } cases[] = {
        {0x0000, {"a.txt", "lnk", "r.txt"}},
        {0x0027, {"a.txt", "h.txt", "lnk", "r.txt", "s.txt"}},
        {0x0037, {".", "..", "a.txt", "h.txt", "lnk", "r.txt", "s.txt", "sub"}},
        {0x1037, {".", "..", "sub"}},
        {0x0127, {"r.txt"}},
        {0x0227, {"h.txt"}},
        {0x0427, {"s.txt"}},
    };
    for (const auto& c : cases) {
        // The directory was created as d, so the capital D also relies on the lookup ignoring
        // case.
        const Listing listing = list("C:\\D\\*", c.mask);
        EXPECT_EQ(listing.first, NO_ERROR) << std::hex << c.mask;
        EXPECT_EQ(listing.names, c.names) << std::hex << c.mask;
    }
}

TEST_F(Find, PatternAndDirectoryIgnoreLetterCaseAndTheRootHasNoDots) {
    support::writeFile(drive / "Dir/Notes.txt", "n");
    support::writeFile(drive / "Dir/README", "r");
    support::writeFile(drive / "top", "t");
    EXPECT_EQ(list("C:\\DIR\\*.TXT", 0x27).names, (Names{"Notes.txt"}));
    // Forward slashes and a small drive letter work as well, and *.* matches README although that
    // name has no dot.
    EXPECT_EQ(list("c:/dir/*.*", 0x27).names, (Names{"Notes.txt", "README"}));
    // A trailing dot in the pattern stands for an empty extension, so it matches the name without
    // one.
    EXPECT_EQ(list("C:\\dir\\readme.", 0x27).names, (Names{"README"}));
    // Mask 0x37 would admit "." and ".." in any other directory, so their absence here comes from
    // the root itself. The next check climbs above the root and must end up in the same place.
    EXPECT_EQ(list("C:\\*", 0x37).names, (Names{"Dir", "top"}));
    EXPECT_EQ(list("C:\\..\\..\\*", 0x37).names, (Names{"Dir", "top"}));
}

// A name with a backslash is reported like any other. While its search is open, the directory
// as spelled and the name as listed reach it, never the file d\a\b that splitting it would
// name; once it is closed, the same path is a path again.
TEST_F(Find, NameWithABackslashIsReportedAndReachedAsListed) {
    // The first file has the single name a\b inside d; the second is b inside the directory a.
    // Their contents differ in length, 6 bytes against 5, so cbFile alone tells which of them a
    // query reached.
    support::writeFile(drive / "d/a\\b", "listed");
    support::writeFile(drive / "d/a/b", "below");
    support::writeFile(drive / "d/c", "c");
    EXPECT_EQ(list("C:\\d\\*", 0x27).names, (Names{"a\\b", "c"}));
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 found{};
    ULONG count = 1;
    // The ? stands for the backslash in the name. This search has to stay open through the query,
    // the place lookup and the deletion below, because the open search is what makes the typed
    // path mean the listed entry.
    ASSERT_EQ(DosFindFirst("C:\\d\\a?b", &handle, 0x27, &found, sizeof found, &count, FIL_STANDARD), NO_ERROR);
    EXPECT_STREQ(found.achName, "a\\b");
    FILESTATUS3 status{};
    ASSERT_EQ(DosQueryPathInfo("C:\\d\\a\\b", FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.cbFile, 6u);
    char place[64];
    ASSERT_EQ(LxQueryPlace("C:\\d\\a\\b", place, sizeof place), NO_ERROR);
    // The place is written with forward slashes between its parts, so the backslash that remains
    // belongs to the name.
    EXPECT_STREQ(place, "C:/d/a\\b");
    EXPECT_EQ(DosDelete("C:\\d\\a\\b"), NO_ERROR);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    EXPECT_FALSE(support::exists(drive / "d/a\\b"));
    EXPECT_EQ(support::readFile(drive / "d/a/b"), "below");
    // The identical path now resolves to the file below the directory a, since the search has been
    // closed and the path is split at its backslashes again.
    ASSERT_EQ(LxQueryPlace("C:\\d\\a\\b", place, sizeof place), NO_ERROR);
    EXPECT_STREQ(place, "C:/d/a/b");
    ASSERT_EQ(DosQueryPathInfo("C:\\d\\a\\b", FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.cbFile, 5u);
}

TEST_F(Find, LinkToADirectoryIsAFileAndDeletingItLeavesTheTarget) {
    support::writeFile(drive / "target/keep", "k");
    support::makeDir(drive / "d");
    ASSERT_EQ(symlink((drive / "target").c_str(), (drive / "d/link").c_str()), 0);
    // Demanding the directory attribute leaves the link out, while the next search, which admits
    // no directories, lists it.
    EXPECT_EQ(list("C:\\d\\*", 0x1037).names, (Names{".", ".."}));
    EXPECT_EQ(list("C:\\d\\*", 0x27).names, (Names{"link"}));
    FILESTATUS3 status{};
    ASSERT_EQ(DosQueryPathInfo("C:\\d\\link", FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(status.attrFile & FILE_DIRECTORY, 0u);
    // Removing it as a directory must fail, in keeping with the attributes just read. DosDelete
    // then removes the link itself, and the file behind it keeps its content.
    EXPECT_EQ(DosDeleteDir("C:\\d\\link"), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosDelete("C:\\d\\link"), NO_ERROR);
    EXPECT_FALSE(support::exists(drive / "d/link"));
    EXPECT_EQ(support::readFile(drive / "target/keep"), "k");
}

TEST_F(Find, DirectoryOnAnotherFileSystemIsNoSubdirectory) {
    support::makeDir(drive / "d/mnt");
    support::makeDir(drive / "d/plain");
    const std::string mountPoint = drive / "d/mnt";
    // The body runs in a forked child, where a failed expectation would not reach this process.
    // The outcome therefore travels as an exit code: 0 for success, 1 for a wrong listing,
    // kNoMountNamespace where mounting is refused.
    const int result = inMountNamespace([&] {
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0) return kNoMountNamespace;
        // The mount point drops out when the directory attribute is demanded, but is still listed
        // when it is merely allowed.
        const bool skipped = list("C:\\d\\*", 0x1037).names == Names{".", "..", "plain"};
        const bool stillThere = list("C:\\d\\*", 0x37).names == Names{".", "..", "mnt", "plain"};
        return skipped && stillThere ? 0 : 1;
    });
    if (result == kNoMountNamespace) GTEST_SKIP() << "mounting is not permitted here";
    EXPECT_EQ(result, 0);
}

// A directory without subdirectories is not read by a search for subdirectories where its
// link count says so; the search lists the same all the same, on the disk and on a tmpfs, as
// subdirectories come and go.
TEST_F(Find, SubdirectoriesAreListedAsTheyComeAndGo) {
    // The rows change C:\\<top> one after the other; true when every listing was as it should be.
    const auto listsAsItShould = [this](const std::string& top) {
        const std::string root = drive / top;
        // The same path is needed in two spellings: t/in/d for the file system calls and
        // C:\t\in\d\* for the search.
        std::string below = top;
        std::replace(below.begin(), below.end(), '/', '\\');
        const std::string pattern = "C:\\" + below + "\\*";
        support::writeFile(root + "/file.txt", "x");
        const std::string leaf = root + "/leaf";
        struct Row {
            const char* change;
            std::function<void()> make;
            Names subdirectories;  // with "." and ".."
            Names everything;
        };
        // The rows build on one another, so their order matters. After leaf is removed, link
        // points at nothing and must still be listed. The last row leaves the empty directory new,
        // which the checks after the loop use.
        const Row rows[] = {
            {"files only", [] {}, {".", ".."}, {".", "..", "file.txt"}},
            {"a subdirectory made",
             [&] { support::makeDir(leaf); },
             {".", "..", "leaf"},
             {".", "..", "file.txt", "leaf"}},
            {"a link to it",
             [&] { EXPECT_EQ(::symlink(leaf.c_str(), (root + "/link").c_str()), 0); },
             {".", "..", "leaf"},
             {".", "..", "file.txt", "leaf", "link"}},
            {"the subdirectory removed",
             [&] { EXPECT_EQ(::rmdir(leaf.c_str()), 0); },
             {".", ".."},
             {".", "..", "file.txt", "link"}},
            {"another made",
             [&] { support::makeDir(root + "/new"); },
             {".", "..", "new"},
             {".", "..", "file.txt", "link", "new"}},
        };
        // The verdict is also gathered in a bool, because in the mount child the return value is
        // what carries a failure back to the parent.
        bool same = true;
        for (const Row& row : rows) {
            row.make();
            const bool subdirectories = list(pattern, 0x1037).names == row.subdirectories;
            const bool everything = list(pattern, 0x37).names == row.everything;
            EXPECT_TRUE(subdirectories && everything) << top << ": " << row.change;
            same = same && subdirectories && everything;
        }
        // A leaf's own two entries: "." with the directory's status, then "..", then the end.
        FILEFINDBUF3 found{};
        FILESTATUS3 self{};
        HDIR handle = HDIR_CREATE;
        ULONG count = 1;
        const std::string inLeaf = "C:\\" + below + "\\new\\*";
        if (DosFindFirst(inLeaf.c_str(), &handle, 0x1037, &found, sizeof found, &count, FIL_STANDARD) != NO_ERROR)
            return false;
        const std::string leafName = "C:\\" + below + "\\new";
        // The query comes first in the chain because it fills self for the comparisons after it.
        // The date and time are structures without an equality operator, so their bytes are
        // compared.
        const bool dotIsSelf =
            DosQueryPathInfo(leafName.c_str(), FIL_STANDARD, &self, sizeof self) == NO_ERROR &&
            std::strcmp(found.achName, ".") == 0 && (found.attrFile & FILE_DIRECTORY) != 0 &&
            std::memcmp(&found.fdateLastWrite, &self.fdateLastWrite, sizeof self.fdateLastWrite) == 0 &&
            std::memcmp(&found.ftimeLastWrite, &self.ftimeLastWrite, sizeof self.ftimeLastWrite) == 0;
        count = 1;
        // This call and the next both advance the search, so they must stay in this order: first
        // "..", then the end.
        const bool dotDot =
            DosFindNext(handle, &found, sizeof found, &count) == NO_ERROR && std::strcmp(found.achName, "..") == 0;
        const bool ends = DosFindNext(handle, &found, sizeof found, &count) == ERROR_NO_MORE_FILES;
        EXPECT_EQ(DosFindClose(handle), NO_ERROR);
        EXPECT_TRUE(dotIsSelf && dotDot && ends) << top;
        return same && dotIsSelf && dotDot && ends;
    };
    support::makeDir(drive / "d");
    EXPECT_TRUE(listsAsItShould("d"));
    support::makeDir(drive / "t");
    const std::string mountPoint = drive / "t";
    // Two levels inside the tmpfs: its root is a volume of its own, reported neither as "." nor
    // as "..".
    const int result = inMountNamespace([&] {
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0) return kNoMountNamespace;
        support::makeDir(mountPoint + "/in");
        support::makeDir(mountPoint + "/in/d");
        return listsAsItShould("t/in/d") ? 0 : 1;
    });
    // The run on the ordinary disk has already been checked by now, so a skip here gives up the
    // tmpfs half alone.
    if (result == kNoMountNamespace) GTEST_SKIP() << "mounting is not permitted here";
    EXPECT_EQ(result, 0);
}

TEST_F(Find, ResultCodes) {
    support::writeFile(drive / "d/a", "a");
    // A pattern without a match in an existing directory is a missing file. A missing directory,
    // or a file used as one, is a missing path.
    const struct {
        const char* spec;
        APIRET rc;
    } cases[] = {
        {"C:\\d\\b*", ERROR_FILE_NOT_FOUND},
        {"C:\\missing\\*", ERROR_PATH_NOT_FOUND},
        {"C:\\d\\a\\*", ERROR_PATH_NOT_FOUND},
        {"Q:\\*", ERROR_INVALID_DRIVE},
    };
    for (const auto& c : cases) EXPECT_EQ(list(c.spec, 0x37).first, c.rc) << c.spec;

    FILEFINDBUF3 found{};
    ULONG count = 1;
    EXPECT_EQ(DosFindNext(12345, &found, sizeof found, &count), ERROR_INVALID_HANDLE);
    // HDIR_CREATE is a request for a new handle, not a handle, so closing it must be refused.
    EXPECT_EQ(DosFindClose(HDIR_CREATE), ERROR_INVALID_HANDLE);
}

TEST_F(Find, EntryCarriesTheSameStatusAsThePathQuery) {
    support::writeFile(drive / "f.bin", std::string(3000, 'x'));
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 found{};
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("C:\\F.BIN", &handle, 0x27, &found, sizeof found, &count, FIL_STANDARD), NO_ERROR);
    // The entry lies in the caller's own buffer, so it can still be read after the search is
    // closed.
    DosFindClose(handle);
    FILESTATUS3 status{};
    ASSERT_EQ(DosQueryPathInfo("C:\\f.bin", FIL_STANDARD, &status, sizeof status), NO_ERROR);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(found.achName, "f.bin");
    // The length leaves out the terminating zero: "f.bin" counts 5.
    EXPECT_EQ(found.cchName, 5);
    EXPECT_EQ(found.cbFile, 3000u);
    // The allocated size depends on the file system, so it is compared with the path query instead
    // of a fixed number.
    EXPECT_EQ(found.cbFileAlloc, status.cbFileAlloc);
    EXPECT_EQ(found.attrFile, status.attrFile);
    EXPECT_EQ(dateWord(found.fdateLastWrite), dateWord(status.fdateLastWrite));
    EXPECT_EQ(timeWord(found.ftimeLastWrite), timeWord(status.ftimeLastWrite));
}

// The last-write stamp a search lists for C:\\f.
std::pair<USHORT, USHORT> listedStamp() {
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 found{};
    ULONG count = 1;
    // The zero pair equals none of the expected stamps, so a failed search shows up as a mismatch
    // in the caller.
    if (DosFindFirst("C:\\f", &handle, 0x27, &found, sizeof found, &count, FIL_STANDARD) != NO_ERROR) return {0, 0};
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    return {dateWord(found.fdateLastWrite), timeWord(found.ftimeLastWrite)};
}

// A walk reads TZ once, as it begins: a zone set between two searches counts for the next.
TEST_F(Find, StampsAreInTheZoneSetBeforeEachSearch) {
    const char* saved = std::getenv("TZ");
    // The text is copied because the pointer from getenv may not survive the setenv calls below.
    // An empty optional records that TZ was not set, which differs from being set to nothing.
    const std::optional<std::string> savedTz = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    support::writeFile(drive / "f", "f");
    const timespec times[2] = {{1711846800, 0}, {1711846800, 0}};  // 2024-03-31 01:00:00 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, (drive / "f").c_str(), times, 0), 0);
    // A date word is (year - 1980) << 9 | month << 5 | day, so 44, 3 and 31 give 0x587f. A time
    // word holds the hour from bit 11 up, so 3 << 11 is 0x1800 and 21 << 11 is 0xa800. The moment
    // chosen is when Central European summer time begins, and in the New York row it still falls
    // on the day before.
    const struct {
        const char* tz;
        USHORT date;
        USHORT time;
    } zones[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 0x587f, 0x1800},  // 03:00 CEST
        {"EST5EDT,M3.2.0,M11.1.0", 0x587e, 0xa800},      // 2024-03-30 21:00 EDT
        {"UTC0", 0x587f, 0x0800},
    };
    for (const auto& zone : zones) {
        ::setenv("TZ", zone.tz, 1);
        tzset();
        // An expectation rather than an assertion, so a wrong stamp does not leave the test before
        // TZ is restored.
        EXPECT_EQ(listedStamp(), std::make_pair(zone.date, zone.time)) << zone.tz;
    }
    if (savedTz)
        ::setenv("TZ", savedTz->c_str(), 1);
    else
        ::unsetenv("TZ");
    // The C library has to take in the restored zone too, or later tests in this process could
    // work with the last one set here.
    tzset();
}

}  // namespace
