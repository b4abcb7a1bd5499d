// Drives from OS2_DRIVES, the current disk and each drive's current directory.
#include "platform/os2.h"
#include "support/mapped_drive.h"

#include <unistd.h>
#include <string>

using support::DriveTest;

namespace {

std::string currentDir(ULONG disk, APIRET* rc = nullptr) {
    BYTE buffer[CCHMAXPATH] = {};
    ULONG length = sizeof buffer;
    const APIRET result = DosQueryCurrentDir(disk, buffer, &length);
    if (rc != nullptr) *rc = result;
    return result == NO_ERROR ? std::string(reinterpret_cast<char*>(buffer)) : std::string("<error>");
}

ULONG currentDisk() {
    ULONG disk = 0;
    ULONG logical = 0;
    EXPECT_EQ(DosQueryCurrentDisk(&disk, &logical), NO_ERROR);
    return disk;
}

using Drives = DriveTest;

TEST_F(Drives, CurrentDiskIsTheMostSpecificRootHoldingTheWorkingDirectory) {
    support::makeDir(drive / "work/deep");
    map("c=" + drive.path() + ";D=" + drive.path() + "/work");
    enter("work/deep");
    EXPECT_EQ(currentDisk(), 4u);
    EXPECT_EQ(currentDir(4), "deep");
    EXPECT_EQ(currentDir(0), "deep");
    EXPECT_EQ(currentDir(3), "work\\deep");
}

TEST_F(Drives, CurrentDirectoryOfADriveTheWorkingDirectoryIsNotUnderIsItsRoot) {
    support::TempDir other;
    support::makeDir(drive / "a/b");
    map("C=" + drive.path() + ";E=" + other.path());
    enter("a/b");
    EXPECT_EQ(currentDisk(), 3u);
    EXPECT_EQ(currentDir(3), "a\\b");
    EXPECT_EQ(currentDir(5), "");
}

TEST_F(Drives, LettersNotMappedAreNoDrives) {
    APIRET rc = 0;
    currentDir(17, &rc);
    EXPECT_EQ(rc, ERROR_INVALID_DRIVE);
    ULONG disk = 0;
    ULONG logical = 0;
    DosQueryCurrentDisk(&disk, &logical);
    EXPECT_EQ(logical, 1u << 2);
}

TEST_F(Drives, BadEntriesAreIgnoredAndTheOthersKept) {
    map("D=relative/dir;=;1=/x;E;F=" + drive.path() + "/;;Q=/tmp/../" + drive.path().substr(5));
    ULONG disk = 0;
    ULONG logical = 0;
    DosQueryCurrentDisk(&disk, &logical);
    EXPECT_EQ(logical, (1u << 2) | (1u << 5) | (1u << 16));
}

TEST_F(Drives, WorkingDirectoryUnderNoDriveGivesNoCurrentDisk) {
    support::TempDir elsewhere;
    ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
    ULONG disk = 99;
    ULONG logical = 0;
    EXPECT_NE(DosQueryCurrentDisk(&disk, &logical), NO_ERROR);
    EXPECT_EQ(disk, 0u);
    // A drive named explicitly still works, at its root.
    EXPECT_EQ(currentDir(3), "");
}

TEST_F(Drives, MissingRootDirectoryIsADriveNotReady) {
    map("C=" + drive.path() + ";M=" + drive.path() + "/missing");
    APIRET rc = 0;
    currentDir(13, &rc);
    EXPECT_EQ(rc, ERROR_NOT_READY);
}

TEST_F(Drives, ShortBufferIsReportedWithTheLengthNeeded) {
    support::makeDir(drive / "abcdef");
    enter("abcdef");
    BYTE buffer[4] = {};
    ULONG length = sizeof buffer;
    EXPECT_EQ(DosQueryCurrentDir(3, buffer, &length), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(length, 7u);
}

}  // namespace
