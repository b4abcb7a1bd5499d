// Names that would steer a terminal: on a pseudo-terminal every control byte, C1 control,
// bidirectional or zero-width format character and byte that is not valid UTF-8 in a name is
// shown as one "?" per character (in the list of deleted files and in the question about each
// file alike); through a pipe every byte stays as it is.
#include "support/harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using support::crlf;

support::RunOptions onDrive(const support::TempDir& drive) {
    support::RunOptions options;
    options.cwd = drive.path();
    options.env = {{"OS2_DRIVES", "C=" + drive.path()}};
    return options;
}

struct ShownName {
    const char* what;
    std::string name;
    std::string shown;  // on a terminal
};

const ShownName kNames[] = {
    {"window title", "t\x1b]0;owned\x07.txt", "t?]0;owned?.txt"},
    {"clear screen", "c\x1b[2J.txt", "c?[2J.txt"},
    {"forged line", "n\nDelete file x ([Y]es) -> ", "n?Delete file x ([Y]es) -> "},
    {"carriage return and DEL", "r\r\x7f.txt", "r??.txt"},
    {"C1 control in UTF-8",
     "csi\xc2\x9b"
     "2J.txt",
     "csi?2J.txt"},
    {"next line, U+0085", "nel\xc2\x85.txt", "nel?.txt"},
    {"right-to-left override and zero-width space", "evil\xe2\x80\xaetxt.exe\xe2\x80\x8b", "evil?txt.exe?"},
    {"isolates, word joiner, byte-order mark", "i\xe2\x81\xa6\xe2\x81\xa0\xef\xbb\xbf\xd8\x9c", "i????"},
    {"next to them, ordinary", "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xaa", "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xaa"},
    {"C1 byte alone",
     "raw\x9b"
     "2J.txt",
     "raw?2J.txt"},
    {"invalid UTF-8", "bad\xff\xc3\x28\xe2\x82.txt",
     "bad?"
     "?(?"
     "?.txt"},
    {"overlong and surrogate", "o\xc0\xaf\xed\xa0\x80.txt", "o?????.txt"},
    // Invisible characters that reorder or hide what stands around them: "gnp.exe" shown
    // right to left would read as "exe.png".
    {"right-to-left override", "a\xe2\x80\xaegnp.exe", "a?gnp.exe"},
    {"bidirectional isolates and marks", "i\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c.txt", "i?????.txt"},
    {"zero-width characters", "z\xe2\x80\x8b\xe2\x80\x8d\xe2\x81\xa0\xef\xbb\xbf.txt", "z????.txt"},
    {"neighbours of the format characters stay", "n\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xaa.txt",
     "n\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xaa.txt"},
    {"valid UTF-8 stays", "caf\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80.txt",
     "caf\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80.txt"},
};

TEST(NamesOnATerminal, ControlBytesAreShownAsQuestionMarks) {
    for (const ShownName& row : kNames) {
        SCOPED_TRACE(row.what);
        support::TempDir drive;
        support::writeFile(drive / row.name, "x");
        const std::string question = "Delete file " + row.shown + " ([Y]es [N]o A[l]l [A]bort) -> ";
        support::Pty pty(support::kNuko, {"*", "/N", "/P"}, onDrive(drive));
        ASSERT_TRUE(pty.waitFor(crlf(question))) << pty.output();
        pty.send("y");
        EXPECT_EQ(pty.wait(), 0);
        EXPECT_EQ(pty.output(), crlf(question + "y\n" + row.shown + "\n1 files and 0 directories deleted\n"));
        EXPECT_FALSE(support::exists(drive / row.name));
    }
}

TEST(NamesOnATerminal, APipeGetsTheExactBytes) {
    for (const ShownName& row : kNames) {
        SCOPED_TRACE(row.what);
        support::TempDir drive;
        support::writeFile(drive / row.name, "x");
        support::RunOptions options;
        options.input = "y";
        const support::RunResult result = support::runOnDrive(support::kNuko, drive, {"*", "/N", "/P"}, "", options);
        EXPECT_EQ(result.out, "Delete file " + row.name + " ([Y]es [N]o A[l]l [A]bort) -> y\n" + row.name +
                                  "\n1 files and 0 directories deleted\n");
    }
}

// The same for VELDRIX's line and for the name of a list that cannot be opened.
TEST(NamesOnATerminal, VeldrixAndRefusedNamesToo) {
    support::TempDir drive;
    const std::string dir = "d\x1b[2J\xff";
    support::makeDir(drive / dir);
    support::Pty veldrix(support::kVeldrix, {dir}, onDrive(drive));
    EXPECT_EQ(veldrix.wait(), 0);
    EXPECT_EQ(veldrix.output(), crlf("   D       d?[2J?\n"));
    EXPECT_EQ(support::runOnDrive(support::kVeldrix, drive, {dir}).out, "   D       " + dir + "\n");

    support::Pty nuko(support::kNuko, {"@\x1b]0;x\x07.lst", "/N"}, onDrive(drive));
    EXPECT_EQ(nuko.wait(), 1);
    EXPECT_EQ(nuko.output(), crlf("ERROR: cannot open input file ?]0;x?.lst\n"));
}

}  // namespace
