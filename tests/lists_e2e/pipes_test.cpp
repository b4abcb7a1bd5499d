// Input lists that come from pipes, as Linux users hand names over (find ... | nuko @-): standard
// input, a process substitution, a FIFO. Keys then come from the terminal, never from the list,
// and without a terminal every question is answered as at the end of input.
#include "core_e2e/core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using core::summary;

class PipedLists : public core::OnDrive {
protected:
    void SetUp() override {
        for (const char* name : {"WORK/a.txt", "WORK/sub/b.txt", "WORK/c.txt", "WORK/keep.txt"}) file(name);
    }
    void expectLeft(bool a, bool b, bool c) {
        EXPECT_EQ(exists("WORK/a.txt"), a);
        EXPECT_EQ(exists("WORK/sub/b.txt"), b);
        EXPECT_EQ(exists("WORK/c.txt"), c);
        EXPECT_TRUE(exists("WORK/keep.txt"));
    }
};

TEST_F(PipedLists, StandardInputIsReadAsAList) {
    for (const char* list : {"@-", "@/dev/stdin", "@\\dev\\stdin", "@/dev/fd/0"}) {
        SCOPED_TRACE(list);
        SetUp();
        support::RunOptions options;
        options.input = "a.txt\n; a comment\n  sub/b.txt\r\nmissing.txt\n";
        const support::RunResult result = nuko({"c.txt", list}, "WORK", options);
        EXPECT_EQ(result.out, "c.txt\na.txt\nsub\\b.txt\n" + summary(3, 0));
        expectLeft(false, false, false);
    }
}

TEST_F(PipedLists, ProcessSubstitutionIsReadAsAList) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash for a process substitution";
    support::RunOptions options;
    options.cwd = at("WORK");
    options.env = {{"OS2_DRIVES", "C=" + root.path()}};
    const std::string script = std::string("exec '") + support::kNuko + "' @<(printf 'a.txt\\nc.txt\\n') /N";
    const support::RunResult result = support::run("/bin/bash", {"-c", script}, options);
    EXPECT_EQ(result.out, "a.txt\nc.txt\n" + summary(2, 0));
    expectLeft(false, true, false);
}

// The run has no terminal here: the start question and every prompt are answered as at the end
// of input, so nothing is deleted that nobody agreed to, and nothing waits.
TEST_F(PipedLists, WithoutATerminalNoQuestionIsAnsweredYes) {
    support::RunOptions options;
    options.input = "a.txt\nc.txt\n";
    options.cwd = at("WORK");
    options.env = {{"OS2_DRIVES", "C=" + root.path()}};
    const support::RunResult asked = support::run(support::kNuko, {"@-"}, options);
    EXPECT_EQ(asked.out, "  Reading files from\n    @-\n  Start deletion ([Y]es [N]o) -> \n\n");
    const support::RunResult perFile = support::run(support::kNuko, {"@-", "/P", "/N"}, options);
    EXPECT_EQ(perFile.out, "Delete file a.txt ([Y]es [N]o A[l]l [A]bort) -> \n");
    expectLeft(true, true, true);
}

TEST_F(PipedLists, PromptsOfAPipedListAreAnsweredAtTheTerminal) {
    support::RunOptions options;
    options.input = "a.txt\nsub/b.txt\nc.txt\n";
    options.cwd = at("WORK");
    options.env = {{"OS2_DRIVES", "C=" + root.path()}};
    support::Pty pty(support::kNuko, {"@-", "/P"}, options);
    const std::string question = "  Reading files from\r\n    @-\r\n  Start deletion ([Y]es [N]o) -> ";
    std::string shown = question;
    for (const auto& [key, next] : {std::pair{"y", "y\r\n\r\nDelete file a.txt ([Y]es [N]o A[l]l [A]bort) -> "},
                                    {"n", "n\r\nDelete file sub\\b.txt ([Y]es [N]o A[l]l [A]bort) -> "},
                                    {"y", "y\r\nsub\\b.txt\r\nDelete file c.txt ([Y]es [N]o A[l]l [A]bort) -> "},
                                    {"a", "a\r\n1 files and 0 directories deleted\r\n"}}) {
        ASSERT_TRUE(pty.waitFor(shown)) << pty.output();
        pty.send(key);
        shown += next;
    }
    EXPECT_EQ(pty.wait(), 1) << "aborted at the last question";
    EXPECT_EQ(pty.output(), shown);
    expectLeft(true, false, true);
}

// The writer of a FIFO: it comes only once the run has the FIFO open, and writes each piece
// after a pause.
std::thread fifoWriter(const std::string& path, std::vector<std::string> pieces, std::chrono::milliseconds pause) {
    return std::thread([path, pieces = std::move(pieces), pause] {
        for (int tries = 0; tries < 1000; ++tries) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            for (const std::string& piece : pieces) {
                std::this_thread::sleep_for(pause);
                EXPECT_EQ(::write(fd, piece.data(), piece.size()), ssize_t(piece.size()));
            }
            ::close(fd);
            return;
        }
        ADD_FAILURE() << "the run never opened the FIFO";
    });
}

TEST_F(PipedLists, AFifoIsReadOnceItsWriterComes) {
    ASSERT_EQ(::mkfifo(at("WORK/names.fifo").c_str(), 0600), 0);
    std::thread writer = fifoWriter(at("WORK/names.fifo"), {"a.txt\nc.txt\n"}, std::chrono::milliseconds(300));
    const support::RunResult result = nuko({"@names.fifo"});
    writer.join();
    EXPECT_EQ(result.out, "a.txt\nc.txt\n" + summary(2, 0));
    expectLeft(false, true, false);
}

// A list that comes in pieces: a short read is only what the writer has written so far, and
// the names after its pause are read as well.
TEST_F(PipedLists, AFifoWhoseWriterPausesBetweenNamesLosesNone) {
    ASSERT_EQ(::mkfifo(at("WORK/names.fifo").c_str(), 0600), 0);
    std::thread writer = fifoWriter(at("WORK/names.fifo"), {"a.txt\n", "sub/b.txt\n"}, std::chrono::milliseconds(600));
    const support::RunResult result = nuko({"@names.fifo", "c.txt"});
    writer.join();
    EXPECT_EQ(result.out, "a.txt\nsub\\b.txt\nc.txt\n" + summary(3, 0));
    expectLeft(false, false, false);
}

// A FIFO that nobody writes to is given up after a moment, and the run goes on with the next
// name. A device is never read for names, not even as standard input.
TEST_F(PipedLists, AFifoWithoutWriterAndDevicesAreRefused) {
    ASSERT_EQ(::mkfifo(at("WORK/names.fifo").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    support::RunOptions options;
    options.timeoutMs = 20000;
    const support::RunResult result = nuko({"@names.fifo", "@-", "a.txt"}, "WORK", options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.out,
              "ERROR: cannot open input file names.fifo\n"
              "ERROR: cannot open input file -\n"
              "a.txt\n" +
                  summary(1, 0));
    expectLeft(false, true, true);
}

}  // namespace
