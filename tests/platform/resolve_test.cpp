// OS/2 paths onto Linux ones: separators, dots that never leave the drive, letter case.
#include "platform/os2.h"
#include "support/mapped_drive.h"

#include "platform/calls/internal.h"

#include <sys/stat.h>

using support::DriveTest;

namespace {

using Resolve = DriveTest;

struct Case {
    const char* os2Path;
    const char* linuxBelowRoot;  // expected path below the drive's root
    bool exists;
};

TEST_F(Resolve, Table) {
    support::makeDir(drive / "Dir/Sub");
    support::writeFile(drive / "Dir/Sub/File.TXT", "x");
    support::writeFile(drive / "x", "x");
    enter("Dir");
    const Case cases[] = {
        {"C:\\Dir\\Sub\\File.TXT", "/Dir/Sub/File.TXT", true},
        {"C:/Dir/Sub/File.TXT", "/Dir/Sub/File.TXT", true},
        {"c:\\dir\\SUB\\file.txt", "/Dir/Sub/File.TXT", true},
        {"C:\\A\\..\\..\\X", "/x", true},
        {"C:\\..\\..\\x", "/x", true},
        {"C:\\Dir\\.\\Sub\\.\\..\\Sub\\New", "/Dir/Sub/New", false},
        {"Sub\\file.txt", "/Dir/Sub/File.TXT", true},
        {"..\\X", "/x", true},
        {"C:sub", "/Dir/Sub", true},
        {"\\", "", true},
        {"C:", "/Dir", true},
        {"C:\\dir\\NEW.TMP", "/Dir/NEW.TMP", false},
    };
    for (const Case& c : cases) {
        lx::ResolvedPath resolved;
        ASSERT_EQ(lx::resolvePath(c.os2Path, resolved), NO_ERROR) << c.os2Path;
        EXPECT_EQ(resolved.linuxPath, drive.path() + c.linuxBelowRoot) << c.os2Path;
        EXPECT_EQ(resolved.exists, c.exists) << c.os2Path;
        EXPECT_EQ(resolved.driveLetter, 'C');
        EXPECT_EQ(resolved.driveRoot, drive.path());
    }
}

TEST_F(Resolve, FailuresTable) {
    support::writeFile(drive / "file", "x");
    const struct {
        const char* os2Path;
        APIRET rc;
    } cases[] = {
        {"C:\\missing\\x", ERROR_PATH_NOT_FOUND},
        {"C:\\file\\x", ERROR_PATH_NOT_FOUND},
        {"Q:\\x", ERROR_INVALID_DRIVE},
    };
    for (const auto& c : cases) {
        lx::ResolvedPath resolved;
        EXPECT_EQ(lx::resolvePath(c.os2Path, resolved), c.rc) << c.os2Path;
    }
}

// Linux can hold several spellings of one name: the exact one is meant, else the only other
// one; several others make the name ambiguous, wherever it stands in the path, and a search
// pattern without wildcards follows the same rule.
TEST_F(Resolve, SeveralSpellingsLeaveOnlyTheExactOneOrNone) {
    for (const char* name : {"readme.txt", "ReadMe.txt", "README.txt", "ab1", "Ab1", "Only.Txt"})
        support::writeFile(drive / name, name);
    support::writeFile(drive / "Dir/f", "");
    support::writeFile(drive / "DIR/f", "");
    const struct {
        const char* os2Path;
        APIRET rc;
        const char* name;  // what it resolves to
    } cases[] = {
        {"C:\\readme.txt", NO_ERROR, "readme.txt"},         // spelled as on disk
        {"C:\\ONLY.TXT", NO_ERROR, "Only.Txt"},             // the one other spelling
        {"C:\\Readme.txt", ERROR_AMBIGUOUS_NAME, nullptr},  // long name: the directory is read
        {"C:\\AB1", ERROR_AMBIGUOUS_NAME, nullptr},         // short name: the spellings are tried
        {"C:\\dir\\f", ERROR_AMBIGUOUS_NAME, nullptr},      // on the way
        {"C:\\Dir\\f", NO_ERROR, "Dir/f"},
    };
    for (const auto& c : cases) {
        lx::ResolvedPath resolved;
        EXPECT_EQ(lx::resolvePath(c.os2Path, resolved), c.rc) << c.os2Path;
        if (c.name != nullptr) {
            EXPECT_EQ(resolved.linuxPath, drive / c.name) << c.os2Path;
        }
    }
    const struct {
        const char* pattern;
        APIRET rc;
        const char* found;
    } searches[] = {
        {"C:\\readme.txt", NO_ERROR, "readme.txt"},
        {"C:\\only.txt", NO_ERROR, "Only.Txt"},
        {"C:\\ReadMe.TXT", ERROR_AMBIGUOUS_NAME, nullptr},
        {"C:\\readme.*", NO_ERROR, nullptr},  // a wildcard: every spelling
    };
    for (const auto& c : searches) {
        HDIR handle = HDIR_CREATE;
        FILEFINDBUF3 buffer{};
        ULONG count = 1;
        EXPECT_EQ(DosFindFirst(c.pattern, &handle, FILE_NORMAL, &buffer, sizeof buffer, &count, FIL_STANDARD), c.rc)
            << c.pattern;
        if (c.rc != NO_ERROR) continue;
        if (c.found != nullptr) {
            EXPECT_STREQ(buffer.achName, c.found);
            EXPECT_EQ(DosFindNext(handle, &buffer, sizeof buffer, &count), ERROR_NO_MORE_FILES) << c.pattern;
        }
        DosFindClose(handle);
    }
}

// Letter case is Unicode simple case folding: a short name whose letters have spellings beyond
// ASCII (k and KELVIN SIGN) is found by reading the directory, not by trying ASCII spellings,
// and the exact spelling still decides first.
TEST_F(Resolve, OtherSpellingsBeyondAscii) {
    support::writeFile(drive / "\xC3\x84rger.txt", "");    // Ärger.txt
    support::writeFile(drive / "\xCE\xB1\xCE\xB2/f", "");  // αβ/f
    support::writeFile(drive / "\xE2\x84\xAA", "");        // KELVIN SIGN
    support::writeFile(drive /
                           "stra\xC3\x9F"
                           "e",
                       "");  // straße
    support::writeFile(drive /
                           "\xFF"
                           "ab",
                       "");
    support::writeFile(drive / "\xCE\xA9", "");    // Ω
    support::writeFile(drive / "\xCF\x89", "");    // ω
    support::writeFile(drive / "\xD0\x96/f", "");  // Ж/f
    support::writeFile(drive / "\xD0\xB6/f", "");  // ж/f
    support::writeFile(drive / "s", "");
    support::writeFile(drive / "\xC5\xBF", "");  // LONG S
    const struct {
        const char* os2Path;
        APIRET rc;
        const char* linuxBelowRoot;  // when found
        bool exists;
    } cases[] = {
        {"C:\\\xC3\xA4RGER.TXT", NO_ERROR, "/\xC3\x84rger.txt", true},
        {"C:\\\xCE\x91\xCE\x92\\F", NO_ERROR, "/\xCE\xB1\xCE\xB2/f", true},
        {"C:\\k", NO_ERROR, "/\xE2\x84\xAA", true},
        {"C:\\\xFF"
         "AB",
         NO_ERROR,
         "/\xFF"
         "ab",
         true},
        {"C:\\STRASSE", NO_ERROR, "/STRASSE", false},
        {"C:\\\xCE\xA9", NO_ERROR, "/\xCE\xA9", true},  // spelled as on disk: that one
        {"C:\\\xCF\x89", NO_ERROR, "/\xCF\x89", true},
        {"C:\\\xD0\xB6\\f", NO_ERROR, "/\xD0\xB6/f", true},
        {"C:\\\xD0\x96\\f", NO_ERROR, "/\xD0\x96/f", true},
        {"C:\\\xCF\x89\xCF\x89", NO_ERROR, "/\xCF\x89\xCF\x89", false},
        {"C:\\S", ERROR_AMBIGUOUS_NAME, nullptr, false},  // s and LONG S
    };
    for (const auto& c : cases) {
        lx::ResolvedPath resolved;
        ASSERT_EQ(lx::resolvePath(c.os2Path, resolved), c.rc) << c.os2Path;
        if (c.linuxBelowRoot == nullptr) continue;
        EXPECT_EQ(resolved.linuxPath, drive.path() + c.linuxBelowRoot) << c.os2Path;
        EXPECT_EQ(resolved.exists, c.exists) << c.os2Path;
    }
}

TEST_F(Resolve, LinksAreFollowedOnTheWayButNotAtTheEnd) {
    support::makeDir(drive / "real");
    support::writeFile(drive / "real/f", "x");
    ASSERT_EQ(symlink((drive / "real").c_str(), (drive / "link").c_str()), 0);
    lx::ResolvedPath through;
    ASSERT_EQ(lx::resolvePath("C:\\LINK\\F", through), NO_ERROR);
    EXPECT_TRUE(through.exists);
    EXPECT_TRUE(S_ISREG(through.status.stx_mode));
    lx::ResolvedPath last;
    ASSERT_EQ(lx::resolvePath("C:\\link", last), NO_ERROR);
    EXPECT_TRUE(S_ISLNK(last.status.stx_mode));
}

TEST(Errors, CodesTheProgramsTellApart) {
    const struct {
        int error;
        APIRET rc;
    } cases[] = {
        {0, NO_ERROR}, {ENOENT, 2}, {ENOTDIR, 3},  {EACCES, 5},   {EPERM, 5},    {EISDIR, 5},
        {EEXIST, 5},   {EROFS, 19}, {ENOSPC, 112}, {EDQUOT, 112}, {ETXTBSY, 32}, {EIO, ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases) EXPECT_EQ(lx::fromErrno(c.error), c.rc) << c.error;
}

}  // namespace
