// Drives from OS2_DRIVES, the current disk and each drive's current directory.
#include "platform/os2.h"
#include "support/mapped_drive.h"

#include <unistd.h>
#include <string>

using support::DriveTest;

namespace {

// Sets OS2_DRIVES and the working directory of the process, then checks which drives, current disk
// and current directories the layer derives from them. Disk numbers start at 1 for A:, so C: is 3,
// and 0 means the current disk; the logical map has A: at bit 0. The helper here turns a failure
// into the text <error>, which no test expects as a path, and hands out the code on request. The
// last test reads file sizes to show when a new mapping takes effect.
std::string currentDir(ULONG disk, APIRET* rc = nullptr) {
    BYTE buffer[CCHMAXPATH] = {};
    ULONG length = sizeof buffer;
    const APIRET result = DosQueryCurrentDir(disk, buffer, &length);
    if (rc != nullptr) *rc = result;
    return result == NO_ERROR ? std::string(reinterpret_cast<char*>(buffer)) : std::string("<error>");
}

// Uses EXPECT_EQ because a fatal assertion cannot stand in a function that returns a value.
ULONG currentDisk() {
    ULONG disk = 0;
    ULONG logical = 0;
    EXPECT_EQ(DosQueryCurrentDisk(&disk, &logical), NO_ERROR);
    return disk;
}

using Drives = DriveTest;

TEST_F(Drives, CurrentDiskIsTheMostSpecificRootHoldingTheWorkingDirectory) {
    support::makeDir(drive / "work/deep");
    // The root of D: lies inside that of C:, so the working directory is under both. The longer
    // root wins and gives disk 4, yet C: still reports its own longer path.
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
    // Dropped are a relative root, an entry without a letter, a digit as letter, a letter without
    // a root and an empty entry. F: is kept despite its final slash, Q: despite the dots in its
    // root.
    map("D=relative/dir;=;1=/x;E;F=" + drive.path() + "/;;Q=/tmp/../" + drive.path().substr(5));
    ULONG disk = 0;
    ULONG logical = 0;
    DosQueryCurrentDisk(&disk, &logical);
    // Bits 2, 5 and 16 are C:, F: and Q:; C: is expected although the list does not name it.
    EXPECT_EQ(logical, (1u << 2) | (1u << 5) | (1u << 16));
}

TEST_F(Drives, WorkingDirectoryUnderNoDriveGivesNoCurrentDisk) {
    support::TempDir elsewhere;
    ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
    // Starts at 99 so that the 0 below proves the failing call wrote it.
    ULONG disk = 99;
    ULONG logical = 0;
    EXPECT_NE(DosQueryCurrentDisk(&disk, &logical), NO_ERROR);
    EXPECT_EQ(disk, 0u);
    // A drive named explicitly still works, at its root.
    EXPECT_EQ(currentDir(3), "");
}

TEST_F(Drives, MissingRootDirectoryIsADriveNotReady) {
    // M: is mapped, so its missing directory gives ERROR_NOT_READY and not ERROR_INVALID_DRIVE.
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
    // Six letters and the terminating null.
    EXPECT_EQ(length, 7u);
}

// The size of C:\f as a status query sees it, outside a walk and inside one.
struct Sizes {
    // Both stay 0 when a query fails, which matches no expected size.
    ULONG outside = 0;
    ULONG inside = 0;
};

Sizes sizesOfF() {
    Sizes sizes;
    FILESTATUS3 status{};
    if (DosQueryPathInfo("C:\\f", FIL_STANDARD, &status, sizeof status) == NO_ERROR) sizes.outside = status.cbFile;
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 found{};
    ULONG count = 1;
    if (DosFindFirst("C:\\*", &handle, 0x27, &found, sizeof found, &count, FIL_STANDARD) != NO_ERROR) return sizes;
    // Asked while the search is open, so this one runs inside the walk.
    if (DosQueryPathInfo("C:\\f", FIL_STANDARD, &status, sizeof status) == NO_ERROR) sizes.inside = status.cbFile;
    EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    return sizes;
}

// The same path, asked about again after C: was mapped elsewhere, names the file there: between
// two calls outside a walk, and between two walks.
TEST_F(Drives, ARemappedDriveCountsFromTheNextCallAndTheNextWalk) {
    support::TempDir other;
    support::writeFile(drive / "f", "here");
    support::writeFile(other / "f", "over there");
    // The third row returns to the first root, so a remembered answer from either mapping would
    // show as the wrong size.
    const struct {
        const std::string& root;
        ULONG size;
    } mappings[] = {{drive.path(), 4}, {other.path(), 10}, {drive.path(), 4}};
    for (const auto& mapping : mappings) {
        map("C=" + mapping.root);
        const Sizes sizes = sizesOfF();
        EXPECT_EQ(sizes.outside, mapping.size) << mapping.root;
        EXPECT_EQ(sizes.inside, mapping.size) << mapping.root;
    }
}

}  // namespace
