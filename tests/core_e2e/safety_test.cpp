// What a deletion must never do: go on after a write-protected medium ends a name, empty the
// other names of a file under /0, or delete anything once the user has aborted.
#include "core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using core::summary;

class Safety : public core::OnDrive {};

// Two names lie on the read-only mount and one beside it. The message is expected once for each of
// the two, and ok.txt must still be deleted after them.
TEST_F(Safety, WriteProtectedMediumEndsOnlyThatName) {
    std::string why;
    if (!support::readOnlyMountsWork(&why)) GTEST_SKIP() << why;
    file("WORK/ro/a.txt");
    file("WORK/ro/r.txt");
    // A read-only file on the read-only medium: without /R it would be passed over without a word,
    // and the message would come only once.
    ASSERT_EQ(chmod(at("WORK/ro/r.txt").c_str(), 0444), 0);
    file("WORK/ok.txt");
    support::RunOptions options;
    options.readOnlyMounts = {at("WORK/ro")};
    const std::string message = "ERROR: the media in drive C: seems to be write protected\n";
    EXPECT_EQ(nuko({"ro\\a.txt", "ro\\r.txt", "ok.txt", "/R"}, "WORK", options).out,
              message + message + "ok.txt\n" + summary(1, 0));
    EXPECT_TRUE(exists("WORK/ro/a.txt"));
    EXPECT_TRUE(exists("WORK/ro/r.txt"));
}

// A hard link gives the same data a second name, outside the directory NUKO works in. Cutting the
// file to zero through a.txt would empty other.lnk as well.
TEST_F(Safety, CutToZeroSparesTheOtherNamesOfAFile) {
    file("WORK/a.txt", "shared contents");
    ASSERT_EQ(link(at("WORK/a.txt").c_str(), at("other.lnk").c_str()), 0);
    EXPECT_EQ(nuko({"a.txt", "/0"}).out, "a.txt\n" + summary(1, 0));
    EXPECT_FALSE(exists("WORK/a.txt"));
    // The contents tell, not the name: after a wrong cut other.lnk would still exist, but be
    // empty.
    EXPECT_EQ(support::readFile(at("other.lnk")), "shared contents");
}

// The data of a file with one name is cut before the name goes, as an open handle shows.
TEST_F(Safety, CutToZeroEmptiesAFileWithOneName) {
    file("WORK/a.txt", "secret contents");
    // Opened before the run, the descriptor keeps the file reachable after its name has gone.
    // Without the cut, fstat would still report the 15 bytes written above.
    const int fd = open(at("WORK/a.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(nuko({"a.txt", "/0"}).out, "a.txt\n" + summary(1, 0));
    struct stat status {};
    EXPECT_EQ(fstat(fd, &status), 0);
    EXPECT_EQ(status.st_size, 0);
    close(fd);
}

// Subdirectories come first, so the question is about b.txt while a.txt is still to come. After
// the abort neither may go, and no further question or summary may follow.
TEST_F(Safety, NothingIsDeletedOnceTheUserAborts) {
    file("WORK/t/a.txt");
    file("WORK/t/s/b.txt");
    support::RunOptions options;
    options.cwd = at("WORK");
    // The program is started directly on a terminal here, so the test itself maps C: to the
    // drive's root and passes /N to leave out the start question.
    options.env = {{"OS2_DRIVES", "C=" + root.path()}};
    support::Pty pty(support::kNuko, {"t", "/S", "/D", "/P", "/N"}, options);
    ASSERT_TRUE(pty.waitFor("Delete file t\\s\\b.txt ([Y]es [N]o A[l]l [A]bort) -> "));
    pty.send("a");
    EXPECT_EQ(pty.wait(), 1) << "an aborted run";
    EXPECT_EQ(pty.output(), "Delete file t\\s\\b.txt ([Y]es [N]o A[l]l [A]bort) -> a\r\n");
    EXPECT_TRUE(exists("WORK/t/a.txt"));
    EXPECT_TRUE(exists("WORK/t/s/b.txt"));
}

// No spares one file and the run goes on to the next; a capital Y counts as Yes and is echoed as
// typed.
TEST_F(Safety, AnswersAtTheFilePromptAreObeyed) {
    file("WORK/t/a.txt");
    file("WORK/t/s/b.txt");
    support::RunOptions options;
    options.cwd = at("WORK");
    options.env = {{"OS2_DRIVES", "C=" + root.path()}};
    support::Pty pty(support::kNuko, {"t", "/S", "/P", "/N"}, options);
    ASSERT_TRUE(pty.waitFor("Delete file t\\s\\b.txt ([Y]es [N]o A[l]l [A]bort) -> "));
    pty.send("n");
    ASSERT_TRUE(pty.waitFor("Delete file t\\a.txt ([Y]es [N]o A[l]l [A]bort) -> "));
    pty.send("Y");
    // A file kept by No is not a failure, so the status is 0, unlike after an abort.
    EXPECT_EQ(pty.wait(), 0);
    // The terminal turns each line feed into \r\n, so the summary is spelled out here with that
    // ending.
    EXPECT_EQ(pty.output(),
              "Delete file t\\s\\b.txt ([Y]es [N]o A[l]l [A]bort) -> n\r\n"
              "Delete file t\\a.txt ([Y]es [N]o A[l]l [A]bort) -> Y\r\n"
              "t\\a.txt\r\n" +
                  std::string("1 files and 0 directories deleted\r\n"));
    EXPECT_FALSE(exists("WORK/t/a.txt"));
    EXPECT_TRUE(exists("WORK/t/s/b.txt"));
}

}  // namespace

namespace {

// The start question: only Yes starts; a line feed follows the answer either way.
TEST_F(Safety, StartQuestionDecidesWhetherAnythingIsDeleted) {
    struct Row {
        const char* key;
        bool deletes;
    };
    for (const Row row : {Row{"n", false}, Row{"y", true}}) {
        SCOPED_TRACE(row.key);
        core::Drive d;
        d.file("WORK/a.txt");
        support::RunOptions options;
        options.cwd = d.at("WORK");
        options.env = {{"OS2_DRIVES", "C=" + d.root.path()}};
        // No /N this time, as that option would suppress the very question under test.
        support::Pty pty(support::kNuko, {"a.txt"}, options);
        ASSERT_TRUE(pty.waitFor("Start deletion ([Y]es [N]o) -> "));
        pty.send(row.key);
        EXPECT_EQ(pty.wait(), 0);
        const std::string asked = "\r\n  Deleting files\r\n    a.txt\r\n  Start deletion ([Y]es [N]o) -> " +
                                  std::string(row.key) + "\r\n\r\n";
        // After No the output ends with the blank line: neither a name nor a summary follows.
        EXPECT_EQ(pty.output(), asked + (row.deletes ? "a.txt\r\n1 files and 0 directories deleted\r\n" : ""));
        EXPECT_EQ(d.exists("WORK/a.txt"), !row.deletes);
    }
}

}  // namespace
