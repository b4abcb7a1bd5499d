// A key pressed while a large file is searched brings up the abort question.
#include "files.h"

namespace {

TEST(AbortDuringSearch, NoGoesOnAndYesEndsTheRunWithTheFileKept) {
    support::TempDir drive;
    // Megabytes without the string, each block read slowly: the search outlasts the whole
    // dialogue.
    support::writeFile(drive / "big.bin", std::string(std::size_t(8) << 20, 'z'));
    support::RunOptions options;
    options.cwd = drive.path();
    options.env = {{"OS2_DRIVES", "C=" + drive.path()}, {"NUKO_TEST_SEARCH_DELAY_MS", "200"}};
    support::Pty nuko(SLOWNUKO_BINARY, {"big.bin", "/A:x"}, options);

    const std::string start = "\r\n  Deleting files\r\n    big.bin\r\n  Start deletion ([Y]es [N]o) -> ";
    const std::string question = "\rAbort NUKO ([Y]es [N]o) -> ";
    ASSERT_TRUE(nuko.waitFor(start)) << nuko.output();
    nuko.send("y");
    ASSERT_TRUE(nuko.waitFor(start + "y\r\n\r\n")) << nuko.output();
    nuko.send(" ");
    ASSERT_TRUE(nuko.waitFor(question)) << nuko.output();
    nuko.send("n");
    ASSERT_TRUE(nuko.waitFor(question + "n\r\n")) << nuko.output();
    nuko.send("q");
    ASSERT_TRUE(nuko.waitFor(question + "n\r\n" + question)) << nuko.output();
    nuko.send("y");

    EXPECT_EQ(nuko.wait(), 1) << "an aborted run";
    EXPECT_EQ(nuko.output(), start + "y\r\n\r\n" + question + "n\r\n" + question + "y\r\n");
    EXPECT_TRUE(support::exists(drive / "big.bin"));
}

}  // namespace
