// The status line of a long overwrite: seen on a terminal, redrawn only a few times a second,
// never wider than the terminal, erased before anything else is printed so that the screen
// ends as it would without it, and never written into a pipe.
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

// What an 80-column terminal shows at the end: the program's bytes applied to a screen, with a
// line that reaches the last column wrapping on its next character. Trailing blanks are not
// seen and are dropped.
std::vector<std::string> screen(std::string_view bytes) {
    std::vector<std::string> rows(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.resize(++row + 1);
        } else {
            if (column == kColumns) {
                rows.resize(++row + 1);
                column = 0;
            }
            std::string& line = rows[row];
            if (line.size() <= column) line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    for (std::string& line : rows) line.erase(line.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// Every drawing of the status line: the text from "\rOverwriting " to the next carriage return.
std::vector<std::string> statusDrawings(const std::string& output) {
    std::vector<std::string> drawings;
    for (std::size_t at = output.find("\rOverwriting "); at != std::string::npos;
         at = output.find("\rOverwriting ", at + 1)) {
        const std::size_t end = output.find_first_of("\r\n", at + 1);
        drawings.push_back(output.substr(at + 1, end - at - 1));
    }
    return drawings;
}

class Progress : public ::testing::Test {
protected:
    support::RunOptions options(int delayMs) const {
        support::RunOptions run;
        run.cwd = drive.path();
        run.env = {{"OS2_DRIVES", "C=" + drive.path()}, {"NUKO_TEST_WRITE_DELAY_MS", std::to_string(delayMs)}};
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
    // Silent for the first second, then at most four times a second.
    EXPECT_LE(drawings.size(), std::size_t((ms.count() - 1000) / 250 + 2)) << ms.count() << " ms";
    for (const std::string& passText : c.passesSeen)
        EXPECT_NE(pty.output().find(passText), std::string::npos) << passText;
    for (const std::string& drawing : drawings) {
        EXPECT_LT(drawing.size(), kColumns) << drawing;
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
    ASSERT_TRUE(pty.waitFor("\rOverwriting big.bin, pass 1 of 1: ")) << pty.output();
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
        EXPECT_EQ(drawing.rfind("Overwriting \xc3\xbc-?[2J??.bin, pass 1 of 1: ", 0), 0u) << drawing;
}

TEST_F(Progress, NeverWrittenIntoAPipe) {
    makeFile("big.bin", 4 * 65536);
    const support::RunResult result = support::run(SLOWNUKO_BINARY, {"big.bin", "/O", "/N"}, options(400));
    EXPECT_EQ(result.out, "big.bin\n" + kSummary + "\n");
    EXPECT_FALSE(support::exists(drive / "big.bin"));
}

}  // namespace
