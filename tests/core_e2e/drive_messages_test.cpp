// Where Linux differs from OS/2: a working directory under no drive, and OS2_DRIVES entries
// that name no drive. Both are said in words that name OS2_DRIVES, never in silence.
#include "core.h"

namespace {

using core::summary;

// Checks what NUKO and VELDRIX print when OS2_DRIVES does not cover the working directory or holds
// entries that name no drive. Each test builds directories under a temporary root, passes its own
// OS2_DRIVES to the program through the run options and compares the whole output. Where files are
// at stake, it also checks which of them are left.
class DriveMessages : public core::OnDrive {};

constexpr char kVeldrixUsage[] =
    "\nUsage: VELDRIX [+R | -R][+S | -S][+H | -H][+A | -A] [DRIVE:][PATH]DIRECTORY\n"
    "       VELDRIX /? displays this help message\n";

TEST_F(DriveMessages, AWorkingDirectoryOnNoDriveIsSaidSo) {
    file("drive/WORK/a.txt");
    file("drive/WORK/b.txt");
    dir("outside");
    support::RunOptions options;
    // C: covers only "drive", so its sibling "outside", where the program is started, lies on no
    // drive.
    options.env = {{"OS2_DRIVES", "C=" + at("drive")}};
    // The relative a.txt fails, but the run goes on to the name with a drive letter and counts
    // that one file.
    EXPECT_EQ(support::runOnDrive(support::kNuko, root, {"a.txt", "C:\\WORK\\b.txt", "/N"}, "outside", options).out,
              "ERROR: the current directory is on no drive (OS2_DRIVES maps drive letters to directories)\n"
              "C:\\WORK\\b.txt\n" +
                  summary(1, 0));
    EXPECT_TRUE(exists("drive/WORK/a.txt"));
}

// VELDRIX says it in NUKO's words; a name with its drive still works from there.
TEST_F(DriveMessages, VeldrixSaysTheWorkingDirectoryIsOnNoDrive) {
    dir("drive/WORK");
    dir("outside/sub");
    support::RunOptions options;
    options.env = {{"OS2_DRIVES", "C=" + at("drive")}};
    // All three lack a drive letter, even the rooted "\WORK", so each depends on the current
    // drive.
    for (const char* name : {"sub", "..\\outside", "\\WORK"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(support::runOnDrive(support::kVeldrix, root, {name}, "outside", options).out,
                  "Error: the current directory is on no drive (OS2_DRIVES maps drive letters to directories)\n");
    }
    EXPECT_EQ(support::runOnDrive(support::kVeldrix, root, {"C:\\WORK"}, "outside", options).out,
              "   D       C:\\WORK\n");
    EXPECT_EQ(support::runOnDrive(support::kVeldrix, root, {"C:\\none"}, "outside", options).out,
              "Error: C:\\none is not a valid directory\n" + std::string(kVeldrixUsage));
}

TEST_F(DriveMessages, EveryEntryThatNamesNoDriveIsSaidOnce) {
    file("WORK/a.txt");
    file("WORK/D");
    dir("V");
    const std::string notADirectory = "F=" + at("WORK/D");
    support::RunOptions options;
    // C and H are usable, and the empty and blank entries pass without a word. G, whose directory
    // is missing, is not reported here but only when G:x is used below.
    options.env = {{"OS2_DRIVES", "C=" + root.path() + ";9=/x;DX=/y; E=relative;D;" + notADirectory +
                                      ";G=" + at("missing") + ";; ;H=/"}};
    // Starts without its first prefix because the two programs spell it differently, "ERROR: " and
    // "Error: ".
    const std::string said =
        "OS2_DRIVES entry 9=/x is not used: write a drive letter, =, and an absolute directory\n"
        "ERROR: OS2_DRIVES entry DX=/y is not used: write a drive letter, =, and an absolute directory\n"
        "ERROR: OS2_DRIVES entry E=relative is not used: its directory is not an absolute path\n"
        "ERROR: OS2_DRIVES entry D is not used: write a drive letter, =, and an absolute directory\n"
        "ERROR: OS2_DRIVES entry " +
        notADirectory + " is not used: it does not name a directory\n";
    EXPECT_EQ(
        nuko({"a.txt", "F:x", "G:x"}, "WORK", options).out,
        "ERROR: " + said + "a.txt\nERROR: cannot access drive F:\nERROR: cannot access drive G:\n" + summary(1, 0));
    std::string veldrixSaid = "Error: " + said;
    // 8 is the length of "\nERROR: ". The replacement no longer matches the search, so the loop
    // ends.
    for (std::size_t at = veldrixSaid.find("\nERROR: "); at != std::string::npos; at = veldrixSaid.find("\nERROR: "))
        veldrixSaid.replace(at, 8, "\nError: ");
    EXPECT_EQ(support::runOnDrive(support::kVeldrix, root, {"C:\\V"}, "", options).out,
              veldrixSaid + "   D       C:\\V\n");
}

// A Linux path where NUKO expects an option names the drive it lies on, and nothing is done;
// the run ends as a refused command line does.
TEST_F(DriveMessages, ALinuxPathIsRefusedWithItsDrive) {
    file("WORK/x.log");
    const std::string linux = at("WORK/x.log");
    support::RunOptions options;
    // The file lies under both drives; the expected text names D:, the closer directory.
    options.env = {{"OS2_DRIVES", "C=/;D=" + root.path()}};
    // A run refused for /Z supplies the exit status to compare with.
    const support::RunResult refused = support::runOnDrive(support::kNuko, root, {"a.txt", "/Z"}, "WORK");
    // In the second list a valid name and /N come before the Linux path, yet x.log must survive.
    for (const std::vector<std::string>& args : {std::vector<std::string>{linux}, {"x.log", "/N", linux}}) {
        SCOPED_TRACE(args.size());
        const support::RunResult result = support::runOnDrive(support::kNuko, root, args, "WORK", options);
        EXPECT_EQ(result.out, "Invalid command line option: " + linux +
                                  "\n       (a Linux path: write it as D:/WORK/x.log, or relative)\n"
                                  "Type NUKO for options\n");
        EXPECT_EQ(result.status, refused.status);
        EXPECT_TRUE(exists("WORK/x.log"));
    }
}

}  // namespace
