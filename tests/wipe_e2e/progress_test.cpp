// The status line of a long overwrite: seen on a terminal with the file, its pass and how far
// it has come, redrawn only a few times a second, never wider than the terminal, erased before
// anything else is printed so that the screen ends as it would without it, and never written
// into a pipe.
#include <gtest/gtest.h>

#include "support/harness.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace {

using support::TempDir;

constexpr std::size_t kColumns = 80;  // the harness's terminal
const std::string kSummary = "1 files and 0 directories deleted";

std::vector<std::string> screen(std::string_view bytes) { return support::screenRows(bytes, kColumns); }

// Every drawing of the status line of an overwrite.
std::vector<std::string> statusDrawings(const std::string& output) {
    return support::statusDrawings(output, " directories deleted, overwriting ");
}

class Progress : public ::testing::Test {
protected:
    support::RunOptions options(int delayMs) const {
        support::RunOptions run;
        run.cwd = drive.path();
        run.env = {{"OS2_DRIVES", "C=" + drive.path()},
                   {"NUKO_TEST_WRITE_DELAY_MS", std::to_string(delayMs)},
                   {"LX_TEST_NO_STATUS_LINE", ""}};
        return run;
    }
    void makeFile(const std::string& name, std::size_t size) {
        support::writeFile(drive / name, std::string(size, 'x'));
    }

    TempDir drive;
};

struct ProgressCase {
    const char* what;
    std::string name;
    std::string option;
    std::size_t size;  // in 64 KiB writes
    int delayMs;       // per write
    std::vector<std::string> passesSeen;
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.what; }

class ProgressShown : public Progress, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressShown, OnATerminalAndGoneWhenTheOverwriteEnds) {
    const ProgressCase& c = GetParam();
    makeFile(c.name, c.size * 65536);
    const auto start = std::chrono::steady_clock::now();
    support::Pty pty(SLOWNUKO_BINARY, {c.name, c.option, "/N"}, options(c.delayMs));
    EXPECT_EQ(pty.wait(), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const std::vector<std::string> drawings = statusDrawings(pty.output());
    ASSERT_FALSE(drawings.empty()) << pty.output();
    // Silent for the first second, then at most four times a second (and once more after the
    // file's line).
    EXPECT_LE(drawings.size(), std::size_t((ms.count() - 1000) / 250 + 3)) << ms.count() << " ms";
    for (const std::string& passText : c.passesSeen)
        EXPECT_NE(pty.output().find(passText), std::string::npos) << passText;
    for (const std::string& drawing : drawings) {
        EXPECT_LT(drawing.size(), kColumns) << drawing;
        EXPECT_EQ(drawing.rfind("0 files and 0 directories deleted, overwriting ", 0), 0u) << drawing;
        EXPECT_NE(drawing.find(".bin, pass "), std::string::npos) << drawing;
    }
    std::vector<std::string> expected{c.name.substr(0, kColumns)};
    if (c.name.size() > kColumns) expected.push_back(c.name.substr(kColumns));
    expected.push_back(kSummary);
    EXPECT_EQ(screen(pty.output()), expected);
    EXPECT_FALSE(support::exists(drive / c.name));
}

INSTANTIATE_TEST_SUITE_P(
    SlowOverwrites, ProgressShown,
    ::testing::Values(ProgressCase{"TwoPasses", "big.bin", "/O:AB", 8, 200, {"pass 1 of 2: ", "pass 2 of 2: "}},
                      // 32 writes of 50 ms: drawn at every write, the line would come a dozen times.
                      ProgressCase{"AFewTimesASecond", "big.bin", "/O", 32, 50, {"pass 1 of 1: "}},
                      ProgressCase{"ALongName", std::string(150, 'n') + ".bin", "/O", 8, 200, {"pass 1 of 1: "}}),
    [](const auto& info) { return std::string(info.param.what); });

// The keyboard is looked at every few polls, so the writes here are many and short.
TEST_F(Progress, AbortQuestionComesOnAClearedLine) {
    makeFile("big.bin", 48 * 65536);
    support::Pty pty(SLOWNUKO_BINARY, {"big.bin", "/O", "/N"}, options(50));
    ASSERT_TRUE(pty.waitFor(", overwriting big.bin, pass 1 of 1: ")) << pty.output();
    pty.send("x");
    ASSERT_TRUE(pty.waitFor("Abort NUKO ([Y]es [N]o) -> ")) << pty.output();
    pty.send("n");
    EXPECT_EQ(pty.wait(), 0);
    EXPECT_EQ(screen(pty.output()), (std::vector<std::string>{"Abort NUKO ([Y]es [N]o) -> n", "big.bin", kSummary}));
}

// A file name cannot move the cursor or clear the screen through the status line; letters
// beyond ASCII stay as they are.
TEST_F(Progress, ControlBytesOfTheNameAreShownAsQuestionMarks) {
    const std::string name = "\xc3\xbc-\x1b[2J\x7f\xff.bin";
    makeFile(name, 8 * 65536);
    support::Pty pty(SLOWNUKO_BINARY, {name, "/O", "/N"}, options(200));
    EXPECT_EQ(pty.wait(), 0);
    const std::vector<std::string> drawings = statusDrawings(pty.output());
    ASSERT_FALSE(drawings.empty()) << pty.output();
    for (const std::string& drawing : drawings)
        EXPECT_NE(drawing.find(", overwriting \xc3\xbc-?[2J??.bin, pass 1 of 1: "), std::string::npos) << drawing;
}

TEST_F(Progress, NeverWrittenIntoAPipe) {
    makeFile("big.bin", 4 * 65536);
    const support::RunResult result = support::run(SLOWNUKO_BINARY, {"big.bin", "/O", "/N"}, options(400));
    EXPECT_EQ(result.out, "big.bin\n" + kSummary + "\n");
    EXPECT_FALSE(support::exists(drive / "big.bin"));
}

}  // namespace
