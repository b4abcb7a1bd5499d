// How deleted files are shown: the way the user wrote the name, row by row.
#include "core.h"

namespace {

struct DisplayCase {
    std::vector<std::string> args;
    std::string file;  // relative to the temporary directory, which is C:\ (C:\WORK current)
    std::string kept;  // a file that must survive
    std::string out;   // the whole output
};

const DisplayCase kCases[] = {
    {{"a*.txt"}, "WORK/A.TXT", "WORK/B.TXT", "A.TXT\n"},
    {{"sub\\a*.txt"}, "WORK/sub/A.TXT", "WORK/A.TXT", "sub\\A.TXT\n"},
    {{"sub/a*.txt"}, "WORK/sub/A.TXT", "WORK/A.TXT", "sub\\A.TXT\n"},
    {{"sub\\a*.txt", "/S"}, "WORK/sub/deep/A.TXT", "WORK/sub/deep/B.TXT", "sub\\deep\\A.TXT\n"},
    {{"..\\a*.txt"}, "A.TXT", "WORK/A.TXT", "..\\A.TXT\n"},
    {{"\\dir\\a*.txt"}, "dir/A.TXT", "WORK/A.TXT", "\\dir\\A.TXT\n"},
    {{"C:\\dir\\a*.txt"}, "dir/A.TXT", "WORK/A.TXT", "C:\\dir\\A.TXT\n"},
    {{"c:\\dir\\a*.txt"}, "dir/A.TXT", "WORK/A.TXT", "c:\\dir\\A.TXT\n"},
    {{"c:a*.txt"}, "WORK/A.TXT", "dir/A.TXT", "c:A.TXT\n"},
    {{"sub"}, "WORK/sub/A.TXT", "WORK/A.TXT", "sub\\A.TXT\n"},
    {{"sub\\"}, "WORK/sub/A.TXT", "WORK/A.TXT", "sub\\A.TXT\n"},
    {{"\\dir"}, "dir/A.TXT", "WORK/A.TXT", "\\dir\\A.TXT\n"},
    {{"."}, "WORK/A.TXT", "A.TXT", ".\\A.TXT\n"},
    {{".."}, "A.TXT", "WORK/A.TXT", "..\\A.TXT\n"},
    {{"a.txt"}, "WORK/A.TXT", "WORK/B.TXT", "A.TXT\n"},
};

class Display : public core::OnDrive {};

TEST(DisplayRule, EachNameShowsItsFilesAsTyped) {
    for (const DisplayCase& c : kCases) {
        SCOPED_TRACE(c.args[0]);
        core::Drive d;
        d.file(c.file);
        d.file(c.kept);
        const support::RunResult result = d.nuko(c.args);
        EXPECT_EQ(result.out, c.out + core::summary(1, 0));
        EXPECT_EQ(result.status, 0);
        EXPECT_FALSE(d.exists(c.file));
        EXPECT_TRUE(d.exists(c.kept));
    }
}

// A second drive with its own current directory: D:\X, shown as D:A.TXT.
TEST_F(Display, SecondDriveUsesItsOwnCurrentDirectory) {
    file("DDRIVE/X/A.TXT");
    file("DDRIVE/A.TXT");
    support::RunOptions options;
    options.env = {{"OS2_DRIVES", "C=" + root.path() + ";D=" + at("DDRIVE")}};
    const support::RunResult result = nuko({"D:a*.txt"}, "DDRIVE/X", options);
    EXPECT_EQ(result.out, "D:A.TXT\n" + core::summary(1, 0));
    EXPECT_FALSE(exists("DDRIVE/X/A.TXT"));
    EXPECT_TRUE(exists("DDRIVE/A.TXT"));
}

}  // namespace
