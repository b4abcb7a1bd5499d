// Names that would steer a terminal: on a pseudo-terminal every control byte, C1 control and
// byte that is not valid UTF-8 in a name is shown as "?" (in the list of deleted files and in
// the question about each file alike); through a pipe every byte stays as it is.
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
     "csi??2J.txt"},
    {"C1 byte alone",
     "raw\x9b"
     "2J.txt",
     "raw?2J.txt"},
    {"invalid UTF-8", "bad\xff\xc3\x28\xe2\x82.txt",
     "bad?"
     "?(?"
     "?.txt"},
    {"overlong and surrogate", "o\xc0\xaf\xed\xa0\x80.txt", "o?????.txt"},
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
