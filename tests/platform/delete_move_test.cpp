// Deleting files and directories, moving, and the codes that tell the walk what happened.
#include "mount_child.h"
#include "platform/os2.h"
#include "support/mapped_drive.h"

#include "platform/testhooks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

using support::DriveTest;

namespace {

using Delete = DriveTest;
using Move = DriveTest;

// Builds small trees in the temporary directory behind drive C:, makes the delete, move and link
// count calls on drive paths, then checks both the returned code and what is left on the host.
// Delete and Move are two names for one fixture. The rows of a case table run from top to bottom
// against the same tree, so a row that succeeds changes what later rows meet. Tests that need a
// mount or the immutable flag skip themselves when the system refuses it.
TEST_F(Delete, FilesByAnySpellingButNeverADirectory) {
    support::writeFile(drive / "d/Report.DOC", "r");
    support::writeFile(drive / "d/keep", "k");
    support::makeDir(drive / "d/sub");
    // Order matters: the first row removes Report.DOC through another spelling, so the second
    // finds nothing even with the exact one. A missing directory and a file used as a directory
    // both give ERROR_PATH_NOT_FOUND, while only a missing last name gives ERROR_FILE_NOT_FOUND.
    const struct {
        const char* path;
        APIRET rc;
    } cases[] = {
        {"C:\\D\\report.doc", NO_ERROR},
        {"C:\\d\\Report.DOC", ERROR_FILE_NOT_FOUND},
        {"C:\\d\\sub", ERROR_ACCESS_DENIED},
        {"C:\\d\\sub\\", ERROR_ACCESS_DENIED},
        {"C:\\", ERROR_ACCESS_DENIED},
        {"C:\\nothing\\x", ERROR_PATH_NOT_FOUND},
        {"C:\\d\\keep\\x", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) EXPECT_EQ(DosDelete(c.path), c.rc) << c.path;
    EXPECT_FALSE(support::exists(drive / "d/Report.DOC"));
    EXPECT_TRUE(support::exists(drive / "d/keep"));
    EXPECT_TRUE(support::exists(drive / "d/sub"));
    EXPECT_EQ(DosForceDelete("C:\\d\\KEEP"), NO_ERROR);
    EXPECT_FALSE(support::exists(drive / "d/keep"));
}

TEST_F(Delete, DirectoriesOnlyWhenEmptyAndNeverTheRootOrTheWorkingDirectory) {
    support::makeDir(drive / "empty");
    support::makeDir(drive / "here");
    support::writeFile(drive / "full/f", "f");
    enter("here");
    // A plain file is no directory to DosDeleteDir, so full\f gives the same code as a name that
    // does not exist. The HERE row is spelled unlike the directory entered above, so the working
    // directory must be recognised whatever the letter case.
    const struct {
        const char* path;
        APIRET rc;
    } cases[] = {
        {"C:\\", ERROR_ACCESS_DENIED},         {"C:\\HERE", ERROR_CURRENT_DIRECTORY}, {"C:\\full", ERROR_DIR_NOT_EMPTY},
        {"C:\\full\\f", ERROR_PATH_NOT_FOUND}, {"C:\\missing", ERROR_PATH_NOT_FOUND}, {"C:\\Empty", NO_ERROR},
    };
    for (const auto& c : cases) EXPECT_EQ(DosDeleteDir(c.path), c.rc) << c.path;
    EXPECT_FALSE(support::exists(drive / "empty"));
    EXPECT_TRUE(support::exists(drive / "here"));
    EXPECT_TRUE(support::exists(drive.path()));
}

// Inside a walk the working directory is looked at once; it is still never removed there, and
// once the walk is over a new working directory counts.
TEST_F(Delete, TheWorkingDirectoryIsKeptInsideAWalkAndAfterIt) {
    for (const char* name : {"t/a", "t/b", "t/here"}) support::makeDir(drive / name);
    enter("t/here");
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 found{};
    ULONG count = 1;
    // The open handle is what makes this a walk: the deletes up to DosFindClose run inside it.
    // Which entry the search returns first does not matter.
    ASSERT_EQ(DosFindFirst("C:\\t\\*", &handle, MUST_HAVE_DIRECTORY | 0x37, &found, sizeof found, &count, FIL_STANDARD),
              NO_ERROR);
    EXPECT_EQ(DosDeleteDir("C:\\t\\a"), NO_ERROR);
    EXPECT_EQ(DosDeleteDir("C:\\t\\here"), ERROR_CURRENT_DIRECTORY);
    // Asked a second time because the walk looks at the working directory once: the refusal must
    // hold for later calls too.
    EXPECT_EQ(DosDeleteDir("C:\\t\\here"), ERROR_CURRENT_DIRECTORY);
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    // The working directory changes after the walk has ended. Were the walk's answer still in use,
    // t/b would be removed and t/here refused, the reverse of what is expected.
    enter("t/b");
    EXPECT_EQ(DosDeleteDir("C:\\t\\b"), ERROR_CURRENT_DIRECTORY);
    EXPECT_EQ(DosDeleteDir("C:\\t\\here"), NO_ERROR);
    EXPECT_TRUE(support::exists(drive / "t/b"));
}

// A walk reads DELDIR once, as it begins; each walk reads it anew, so a trash asked for (or no
// longer asked for) between two walks of one process counts from the next walk on.
TEST_F(Delete, TheTrashIsAskedForAgainByEveryWalk) {
    const std::string data = drive / "data";
    // The values alternate so that one process goes through both changes, from no trash to trash
    // and back again.
    const struct {
        const char* name;
        bool kept;
    } walks[] = {{"a", false}, {"b", true}, {"c", false}, {"d", true}};
    for (const auto& walk : walks) support::writeFile(drive / (std::string("t/") + walk.name), walk.name);
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.name);
        // The variables must be set before DosFindFirst, since a value set after the walk has
        // begun would come too late for it.
        if (walk.kept) {
            ::setenv("DELDIR", "1", 1);
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        }
        HDIR handle = HDIR_CREATE;
        FILEFINDBUF3 found{};
        ULONG count = 1;
        const std::string mask = std::string("C:\\t\\") + walk.name;
        ASSERT_EQ(DosFindFirst(mask.c_str(), &handle, 0x27, &found, sizeof found, &count, FIL_STANDARD), NO_ERROR);
        EXPECT_EQ(DosDelete(mask.c_str()), NO_ERROR);
        EXPECT_EQ(DosFindClose(handle), NO_ERROR);
        ::unsetenv("DELDIR");
        ::unsetenv("XDG_DATA_HOME");
        // The file leaves t in either case; only b and d must turn up under Trash/files.
        EXPECT_FALSE(support::exists(drive / (std::string("t/") + walk.name)));
        EXPECT_EQ(support::exists(data + "/Trash/files/" + walk.name), walk.kept);
    }
}

TEST_F(Delete, ReadOnlyMediumGivesWriteProtect) {
    const std::string mountPoint = drive / "ro";
    support::makeDir(mountPoint);
    // The lambda's number tells three outcomes apart: kNoMountNamespace skips the test, 200 means
    // the remount failed and fails the comparison below, and anything else is the code from
    // DosDelete.
    const int rc = inMountNamespace([&]() -> int {
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0) return kNoMountNamespace;
        // The file has to be written while the tmpfs is still writable, before the remount makes
        // it read-only.
        support::writeFile(mountPoint + "/f", "f");
        if (mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 200;
        return int(DosDelete("C:\\ro\\f"));
    });
    if (rc == kNoMountNamespace) GTEST_SKIP() << "mounting is not permitted here";
    EXPECT_EQ(rc, int(ERROR_WRITE_PROTECT));
}

TEST_F(Delete, ImmutableFileIsAccessDenied) {
    support::writeFile(drive / "f", "f");
    const int fd = open((drive / "f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The present flags are read first and the new bit added to them, because FS_IOC_SETFLAGS
    // replaces the whole set.
    const bool set =
        ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    // Kept before close(), which may overwrite errno.
    const int error = errno;
    if (!set) {
        close(fd);
        GTEST_SKIP() << "cannot make a file immutable here: " << std::strerror(error);
    }
    EXPECT_EQ(DosDelete("C:\\f"), ERROR_ACCESS_DENIED);
    // The flag must come off before the test ends, as an immutable file cannot be unlinked and
    // would stay behind in the temporary directory.
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    EXPECT_TRUE(support::exists(drive / "f"));
}

TEST_F(Move, RenamesWithinTheDriveAndNeverReplaces) {
    support::writeFile(drive / "d/a", "a");
    support::writeFile(drive / "d/B", "b");
    // The first four rows must fail and leave d/a in place, or the last row would have nothing to
    // move.
    const struct {
        const char* from;
        const char* to;
        APIRET rc;
    } cases[] = {
        {"C:\\d\\a", "C:\\d\\B", ERROR_ACCESS_DENIED},
        {"C:\\d\\a", "C:\\d\\b", ERROR_ACCESS_DENIED},  // the same name in another case is taken
        {"C:\\d\\missing", "C:\\d\\c", ERROR_FILE_NOT_FOUND},
        {"C:\\d\\a", "C:\\nowhere\\c", ERROR_PATH_NOT_FOUND},
        {"C:\\D\\A", "C:\\d\\50907001.tmp", NO_ERROR},
    };
    for (const auto& c : cases) EXPECT_EQ(DosMove(c.from, c.to), c.rc) << c.from << " -> " << c.to;
    EXPECT_EQ(support::readFile(drive / "d/B"), "b");
    EXPECT_EQ(support::readFile(drive / "d/50907001.tmp"), "a");
    EXPECT_FALSE(support::exists(drive / "d/a"));
}

TEST_F(Move, BetweenDrivesIsRefused) {
    support::TempDir other;
    // The refusal must come from the differing drive letters, even if both directories lie on one
    // host file system where a plain rename would work.
    map("C=" + drive.path() + ";D=" + other.path());
    support::writeFile(drive / "a", "a");
    EXPECT_EQ(DosMove("C:\\a", "D:\\a"), ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(support::exists(drive / "a"));
}

TEST_F(Move, HookAnswersForTheNextCallsAndCountsThemAll) {
    support::writeFile(drive / "a", "a");
    // The counter may already stand above zero from earlier moves in this process, so only the
    // difference is checked.
    const ULONG before = LxTestMoveCalls();
    // Two calls are answered by the hook without touching the file; the third really moves it. All
    // three are counted, hence the difference of 3.
    LxTestForceMoveResult(ERROR_ACCESS_DENIED, 2);
    EXPECT_EQ(DosMove("C:\\a", "C:\\b"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DosMove("C:\\a", "C:\\b"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(support::exists(drive / "a"));
    EXPECT_EQ(DosMove("C:\\a", "C:\\b"), NO_ERROR);
    EXPECT_EQ(LxTestMoveCalls() - before, 3u);
    EXPECT_TRUE(support::exists(drive / "b"));
}

TEST_F(Delete, LinkCountOfTheEntryItself) {
    support::writeFile(drive / "a", "a");
    ASSERT_EQ(link((drive / "a").c_str(), (drive / "b").c_str()), 0);
    // The link has an inode of its own with a count of 1; following it to a would give 2, the
    // count shared by a and b.
    ASSERT_EQ(symlink("a", (drive / "s").c_str()), 0);
    ULONG links = 0;
    ASSERT_EQ(LxQueryLinkCount("C:\\A", &links), NO_ERROR);
    EXPECT_EQ(links, 2u);
    ASSERT_EQ(LxQueryLinkCount("C:\\s", &links), NO_ERROR);
    EXPECT_EQ(links, 1u);
    EXPECT_EQ(LxQueryLinkCount("C:\\none", &links), ERROR_FILE_NOT_FOUND);
}

}  // namespace
