// The status line of a long run on a terminal, on one thread and on several: after a second
// of work a line with the counts so far and the directory in hand, redrawn a few times a
// second as the counts grow, gone from the screen at the end; an overwrite in hand shows its
// pass and percentage while other threads walk. Into a pipe nothing of it is written.
#include <gtest/gtest.h>

#include "support/harness.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using support::TempDir;

constexpr int kDirectories = 3;
constexpr int kFilesEach = 12;

class StatusLine : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        for (int d = 1; d <= kDirectories; ++d) {
            support::makeDir(drive / ("W/S" + std::to_string(d)));
            for (int f = 1; f <= kFilesEach; ++f)
                support::writeFile(drive / ("W/S" + std::to_string(d) + "/f" + std::to_string(f)), "x");
        }
    }
    // Every entry listed, and every status read, waits that long: a walk of a few files takes
    // more than a second.
    support::RunOptions slowWalk(int delayMs = 40) const {
        support::RunOptions options;
        options.cwd = drive.path();
        options.env = {{"OS2_DRIVES", "C=" + drive.path()},
                       {"NUKO_THREADS", GetParam()},
                       {"NUKO_TEST_LISTING_DELAY_MS", std::to_string(delayMs)},
                       {"LX_TEST_NO_STATUS_LINE", ""}};
        return options;
    }

    TempDir drive;
};

// The number a drawing begins with: the files deleted so far.
long filesSoFar(const std::string& drawing) { return std::strtol(drawing.c_str(), nullptr, 10); }

TEST_P(StatusLine, CountsGrowInPlaceAndTheLineIsGoneAtTheEnd) {
    // Three directories side by side on four threads take a third of the time.
    const bool threads = std::string(GetParam()) != "1";
    support::Pty pty(SLOWNUKO_BINARY, {"W", "/S", "/D", "/N", "/L"}, slowWalk(threads ? 120 : 40));
    EXPECT_EQ(pty.wait(60000), 0);
    const std::vector<std::string> drawings = support::statusDrawings(pty.output(), " directories deleted, in ");
    ASSERT_GE(drawings.size(), 2u) << pty.output();
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        SCOPED_TRACE(drawings[i]);
        EXPECT_EQ(drawings[i].find(" files and "), drawings[i].find_first_not_of("0123456789"));
        EXPECT_NE(drawings[i].find(" directories deleted, in W\\"), std::string::npos);
        EXPECT_LT(drawings[i].size(), 80u);
        if (i > 0) {
            EXPECT_GE(filesSoFar(drawings[i]), filesSoFar(drawings[i - 1]));
        }
    }
    EXPECT_GT(filesSoFar(drawings.back()), filesSoFar(drawings.front())) << pty.output();
    EXPECT_LT(filesSoFar(drawings.back()), kDirectories * kFilesEach + 1);
    // /L prints nothing, and the screen shows nothing of the line at the end.
    EXPECT_EQ(support::screenRows(pty.output()), std::vector<std::string>{}) << pty.output();
    EXPECT_FALSE(support::exists(drive / "W"));
}

// The lines of the run land where they would without the status line, which comes back below
// them; the screen ends with the names and the summary alone.
TEST_P(StatusLine, LinesAreWrittenOverItAndTheScreenEndsAsWithoutIt) {
    support::Pty pty(SLOWNUKO_BINARY, {"W\\S1", "/N"}, slowWalk());
    EXPECT_EQ(pty.wait(60000), 0);
    ASSERT_FALSE(support::statusDrawings(pty.output(), " directories deleted, in W\\S1\\").empty()) << pty.output();
    std::vector<std::string> rows = support::screenRows(pty.output());
    ASSERT_EQ(rows.size(), std::size_t(kFilesEach + 1)) << pty.output();
    EXPECT_EQ(rows.back(), std::to_string(kFilesEach) + " files and 0 directories deleted");
    rows.pop_back();
    for (const std::string& row : rows) EXPECT_EQ(row.rfind("W\\S1\\f", 0), 0u) << row;
}

TEST_P(StatusLine, NeverInAPipe) {
    const support::RunResult quiet = support::run(SLOWNUKO_BINARY, {"W\\S1", "/N", "/L"}, slowWalk());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    const support::RunResult named = support::run(SLOWNUKO_BINARY, {"W", "/S", "/N"}, slowWalk());
    EXPECT_EQ(named.status, 0);
    // The names and the summary, byte for byte as without a status line.
    EXPECT_EQ(named.out.find('\r'), std::string::npos) << named.out;
    EXPECT_EQ(std::count(named.out.begin(), named.out.end(), '\n'), (kDirectories - 1) * kFilesEach + 1) << named.out;
    EXPECT_TRUE(named.out.ends_with("\n24 files and 0 directories deleted\n")) << named.out;
}

INSTANTIATE_TEST_SUITE_P(Threads, StatusLine, ::testing::Values("1", "4"),
                         [](const auto& info) { return std::string("Threads") + info.param; });

// Before, only the main thread drew the overwrite's line, and only while no other thread
// walked: here every subdirectory is walked by a thread of its own.
TEST(StatusLineOfOverwrites, PassAndPercentageWhileOtherThreadsWalk) {
    TempDir drive;
    for (int d = 1; d <= 4; ++d) support::makeDir(drive / ("W/S" + std::to_string(d)));
    for (int d = 1; d <= 4; ++d)
        support::writeFile(drive / ("W/S" + std::to_string(d) + "/big.bin"), std::string(8 * 65536, 'x'));
    support::RunOptions options;
    options.cwd = drive.path();
    options.env = {{"OS2_DRIVES", "C=" + drive.path()},
                   {"NUKO_THREADS", "4"},
                   {"NUKO_TEST_WRITE_DELAY_MS", "100"},
                   {"LX_TEST_NO_STATUS_LINE", ""}};
    support::Pty pty(SLOWNUKO_BINARY, {"W", "/S", "/N", "/O:AB", "/L"}, options);
    EXPECT_EQ(pty.wait(60000), 0);
    const std::vector<std::string> drawings = support::statusDrawings(pty.output(), ", overwriting W\\S");
    ASSERT_FALSE(drawings.empty()) << pty.output();
    for (const std::string& drawing : drawings) {
        EXPECT_NE(drawing.find("\\big.bin, pass "), std::string::npos) << drawing;
        EXPECT_NE(drawing.find(" of 2: "), std::string::npos) << drawing;
    }
    EXPECT_EQ(support::screenRows(pty.output()), std::vector<std::string>{}) << pty.output();
    EXPECT_FALSE(support::exists(drive / "W/S1/big.bin"));
}

}  // namespace
