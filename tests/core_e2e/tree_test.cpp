// Walking a tree: subdirectories first, directories removed bottom up, the current directory
// never, read-only files and directories, links and mounts that are never entered, the
// summary line.
#include "core.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using core::summary;

class Tree : public core::OnDrive {
protected:
    void bindMountNeverEntered(const char* threads);
};

TEST_F(Tree, RecursionWithRemovalEmptiesATreeBottomUp) {
    file("WORK/t/x.txt");
    file("WORK/t/a/y.txt");
    file("WORK/t/a/b/z.txt");
    dir("WORK/t/a/b/c");
    const support::RunResult result = nuko({"t", "/S", "/D"});
    EXPECT_EQ(result.out,
              "Directory t\\a\\b\\c removed\n"
              "t\\a\\b\\z.txt\n"
              "Directory t\\a\\b removed\n"
              "t\\a\\y.txt\n"
              "Directory t\\a removed\n"
              "t\\x.txt\n"
              "Directory t removed\n" +
                  summary(3, 4));
    EXPECT_FALSE(exists("WORK/t"));
    EXPECT_TRUE(exists("WORK"));
}

TEST_F(Tree, WithoutRecursionOnlyTheNamedDirectoryIsSearched) {
    file("WORK/t/x.txt");
    file("WORK/t/a/y.txt");
    EXPECT_EQ(nuko({"t", "/D"}).out, "t\\x.txt\n" + summary(1, 0));
    EXPECT_TRUE(exists("WORK/t/a/y.txt"));
}

TEST_F(Tree, AMaskIsSearchedInEverySubdirectoryAndLeavesTheRest) {
    file("WORK/t/a/keep.dat");
    file("WORK/t/a/y.txt");
    file("WORK/t/b/z.TXT");
    dir("WORK/t/e");
    const support::RunResult result = nuko({"t\\*.txt", "/S", "/D", "/L"});
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(exists("WORK/t/a/keep.dat"));
    EXPECT_FALSE(exists("WORK/t/a/y.txt"));
    EXPECT_FALSE(exists("WORK/t/b"));
    EXPECT_FALSE(exists("WORK/t/e"));
    EXPECT_TRUE(exists("WORK/t/a"));
}

// However the current directory is reached, /D leaves it in place, also once its only
// subdirectory has gone and it is empty.
TEST(CurrentDirectory, IsNeverRemovedHoweverItIsReached) {
    struct Row {
        const char* name;
        const char* shownSub;
    };
    const Row rows[] = {
        {".", ".\\sub"},
        {".\\", ".\\sub"},
        {"sub\\..", "sub\\..\\sub"},
        {"sub\\.\\..", "sub\\.\\..\\sub"},
        {"sub\\\\..", "sub\\\\..\\sub"},
        {"..\\work", "..\\work\\sub"},
        {"..\\WORK\\.", "..\\WORK\\.\\sub"},
        {"C:\\WORK", "C:\\WORK\\sub"},
        {"c:\\work\\", "c:\\work\\sub"},
        {"\\WORK\\sub\\..", "\\WORK\\sub\\..\\sub"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        core::Drive d;
        d.dir("WORK/sub");
        const support::RunResult result = d.nuko({row.name, "/S", "/D"});
        EXPECT_EQ(result.out, std::string("Directory ") + row.shownSub + " removed\n" + summary(0, 1));
        EXPECT_FALSE(d.exists("WORK/sub"));
        EXPECT_TRUE(d.exists("WORK"));
    }
}

TEST_F(Tree, CurrentDirectoryKeepsItselfButLosesItsEmptySubdirectories) {
    file("WORK/a.txt");
    dir("WORK/sub");
    EXPECT_EQ(nuko({".", "/S", "/D"}).out, "Directory .\\sub removed\n.\\a.txt\n" + summary(1, 1));
    EXPECT_TRUE(exists("WORK"));
}

TEST_F(Tree, ADirectoryWithAHiddenEntryOrSubdirectoryStays) {
    file("WORK/t/h.txt");
    // Hidden and system, where the file system keeps the attribute.
    setxattr(at("WORK/t/h.txt").c_str(), "user.DOSATTRIB", "0x6", 4, 0);
    file("WORK/u/v/keep.dat");
    EXPECT_EQ(nuko({"t\\*.dat", "u\\*.txt", "/S", "/D"}).out, "");
    EXPECT_TRUE(exists("WORK/t/h.txt"));
    EXPECT_TRUE(exists("WORK/u/v"));
}

TEST_F(Tree, ReadOnlyFilesNeedR) {
    file("WORK/ro.txt");
    ASSERT_EQ(chmod(at("WORK/ro.txt").c_str(), 0444), 0);
    EXPECT_EQ(nuko({"ro.txt"}).out, "");
    EXPECT_TRUE(exists("WORK/ro.txt"));
    EXPECT_EQ(nuko({"ro.txt", "/R"}).out, "ro.txt\n" + summary(1, 0));
    EXPECT_FALSE(exists("WORK/ro.txt"));
}

// Root may write into a directory without write permission, which is what the read-only
// attribute of a directory is here; others cannot delete in it at all.
TEST_F(Tree, XLeavesAReadOnlyDirectorysOwnFilesButWalksItsSubdirectories) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to delete inside a read-only directory";
    file("WORK/t/x.txt");
    file("WORK/t/s/y.txt");
    ASSERT_EQ(chmod(at("WORK/t").c_str(), 0555), 0);
    EXPECT_EQ(nuko({"t", "/S", "/X"}).out, "t\\s\\y.txt\n" + summary(1, 0));
    EXPECT_TRUE(exists("WORK/t/x.txt"));
    EXPECT_EQ(nuko({"t", "/S"}).out, "t\\x.txt\n" + summary(1, 0));
}

TEST_F(Tree, AReadOnlyDirectoryIsRemovedOnlyWithY) {
    dir("WORK/t");
    ASSERT_EQ(chmod(at("WORK/t").c_str(), 0555), 0);
    EXPECT_EQ(nuko({"t", "/D"}).out, "");
    EXPECT_TRUE(exists("WORK/t"));
    EXPECT_EQ(nuko({"t", "/D", "/Y"}).out, "Directory t removed\n" + summary(0, 1));
    EXPECT_FALSE(exists("WORK/t"));
}

TEST_F(Tree, QuietRunPrintsNothingAndNoMatchPrintsNoSummary) {
    file("WORK/a.txt");
    EXPECT_EQ(nuko({"b.txt", "*.dat"}).out, "");
    EXPECT_EQ(nuko({"a.txt", "/L"}).out, "");
    EXPECT_FALSE(exists("WORK/a.txt"));
}

TEST_F(Tree, AMissingDirectoryIsSkippedSilently) {
    file("WORK/a.txt");
    EXPECT_EQ(nuko({"nodir\\*.txt", "nodir", "nodir\\", "a.txt", "/S", "/D"}).out, "a.txt\n" + summary(1, 0));
}

// A link to a directory is a file of its own: removed when the mask takes it, never entered.
TEST_F(Tree, LinkToADirectoryIsNeverEntered) {
    file("target/keep.txt");
    file("target/deep/a.txt");
    dir("WORK/t");
    ASSERT_EQ(symlink(at("target").c_str(), at("WORK/t/link").c_str()), 0);
    EXPECT_EQ(nuko({"t\\*.txt", "/S", "/D"}).out, "");
    EXPECT_TRUE(exists("WORK/t/link"));
    EXPECT_EQ(nuko({"t", "/S", "/D"}).out, "t\\link\nDirectory t removed\n" + summary(1, 1));
    EXPECT_TRUE(exists("target/keep.txt"));
    EXPECT_TRUE(exists("target/deep/a.txt"));
}

TEST_F(Tree, LinkNamedByTheUserIsDeletedAsAFile) {
    file("target/keep.txt");
    dir("WORK");
    ASSERT_EQ(symlink(at("target").c_str(), at("WORK/link").c_str()), 0);
    EXPECT_EQ(nuko({"link", "/S", "/D"}).out, "link\n" + summary(1, 0));
    EXPECT_TRUE(exists("target/keep.txt"));
}

// A directory of the same file system bind-mounted inside the tree is another volume all the
// same: /S never enters it. The mount lives in a child with a mount namespace of its own, which
// runs NUKO and leaves its output in a file; the deletions it makes are seen from here.
void Tree::bindMountNeverEntered(const char* threads) {
    file("WORK/x.txt");
    file("WORK/t/x.txt");
    file("elsewhere/x.txt", "kept");
    file("elsewhere/deep/x.txt", "kept");
    dir("WORK/t/mnt");
    constexpr int kNoMount = 251;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(at("elsewhere").c_str(), at("WORK/t/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            _exit(kNoMount);
        }
        support::RunOptions options;
        options.env = {{"NUKO_THREADS", threads}};
        support::writeFile(at("out"), nuko({"x.txt", "/S"}, "WORK", options).out);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoMount) GTEST_SKIP() << "no private mount namespace with a bind mount here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(support::readFile(at("out")), "t\\x.txt\nx.txt\n" + summary(2, 0));
    EXPECT_EQ(support::readFile(at("elsewhere/x.txt")), "kept");
    EXPECT_EQ(support::readFile(at("elsewhere/deep/x.txt")), "kept");
    EXPECT_FALSE(exists("WORK/t/x.txt"));
}

TEST_F(Tree, ABindMountInsideTheTreeIsNeverEntered) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to bind-mount a directory in a private mount namespace";
    bindMountNeverEntered("1");
}

// Handed to another thread, the directory that holds the mount point is walked by the same
// rule.
TEST_F(Tree, ParallelABindMountInsideTheTreeIsNeverEntered) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to bind-mount a directory in a private mount namespace";
    bindMountNeverEntered("8");
}

// A path that reaches the 260-character limit costs only that entry: a subdirectory whose
// path with "*" would be too long is refused by its own entry check, a file by the parent.
TEST_F(Tree, PathsAtTheLimitAreRefusedOneByOne) {
    const std::string a(200, 'a');
    const std::string deepDir(48, 'b');   // C:\WORK\t\a\b\ is 260 characters
    const std::string longFile(49, 'c');  // C:\WORK\t\a\c is 260 characters
    const std::string fitting(46, 'd');   // C:\WORK\t\a\d\* is 259 characters
    file("WORK/t/" + a + "/" + deepDir + "/keep.txt");
    file("WORK/t/" + a + "/" + longFile);
    dir("WORK/t/" + a + "/" + fitting);
    const std::string dirA = "C:\\WORK\\t\\" + a + "\\";
    const support::RunResult result = nuko({"t", "/S", "/D"});
    const std::string tooLong = "ERROR: path or filename too long: ";
    // The two subdirectories come in the file system's order.
    const std::string refused = tooLong + dirA + deepDir + "\\*\n";
    const std::string removed = "Directory t\\" + a + "\\" + fitting + " removed\n";
    const std::string rest = tooLong + dirA + longFile + "\n" + summary(0, 1);
    EXPECT_TRUE(result.out == refused + removed + rest || result.out == removed + refused + rest) << result.out;
    EXPECT_TRUE(exists("WORK/t/" + a + "/" + deepDir + "/keep.txt"));
    EXPECT_TRUE(exists("WORK/t/" + a + "/" + longFile));
}

}  // namespace
