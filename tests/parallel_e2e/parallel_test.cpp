// The walk on several threads: the same command on two identical trees of more than 20,000
// entries, once with NUKO_THREADS=1 (the serial walk) and once with 8 threads, prints the same
// output byte for byte and leaves the same tree; the abort key on a terminal stops every thread
// before its next entry.
#include "parallel_e2e/same_output.h"
#include "support/harness.h"
#include "support/xattrs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using parallel_e2e::filesIn;
using parallel_e2e::kAbortQuestion;
using parallel_e2e::snapshot;
using support::TempDir;

constexpr int kTopDirs = 40;
constexpr int kSubDirs = 5;
constexpr int kFilesPerDir = 100;

std::string number(int n, int width) {
    std::string text = std::to_string(n);
    return std::string(std::size_t(width) - std::min<std::size_t>(text.size(), std::size_t(width)), '0') + text;
}

// d00..d39, each with s0..s4 of 100 files (sizes, contents, read-only files and EAs that differ
// from file to file), a few empty directories, a link to a directory, a hard-linked read-only
// pair, and a chain of directories whose files' paths are too long for the walk.
void makeTree(const TempDir& drive) {
    for (int d = 0; d < kTopDirs; ++d) {
        const std::string top = "w/d" + number(d, 2);
        for (int s = 0; s < kSubDirs; ++s) {
            const std::string sub = top + "/s" + std::to_string(s);
            for (int f = 0; f < kFilesPerDir; ++f) {
                const int n = d * 1000 + s * 100 + f;
                const std::string name = sub + "/f" + number(f, 3) + (f % 3 == 0 ? ".log" : ".txt");
                std::string content(std::size_t(n % 7) * 10, 'a' + char(n % 26));
                if (n % 5 == 0) content += " needle ";
                support::writeFile(drive / name, content);
                if (n % 11 == 0) support::setEa(drive / name, "NOTE", "x");
                if (n % 13 == 0) {
                    EXPECT_EQ(::chmod((drive / name).c_str(), 0444), 0);
                }
            }
        }
        support::writeFile(drive / (top + "/top.txt"), "top " + top);
    }
    for (int e = 0; e < 5; ++e) support::makeDir(drive / ("w/d10/empty" + std::to_string(e)));
    EXPECT_EQ(::symlink("../d04", (drive / "w/d03/link").c_str()), 0);
    support::writeFile(drive / "w/d05/s1/pair_a.txt", "shared");
    EXPECT_EQ(::link((drive / "w/d05/s1/pair_a.txt").c_str(), (drive / "w/d05/s1/pair_b.txt").c_str()), 0);
    EXPECT_EQ(::chmod((drive / "w/d05/s1/pair_a.txt").c_str(), 0444), 0);
    std::string deep = "w/d07";
    for (int level = 0; level < 5; ++level) deep += "/" + std::string(50, char('k' + level));
    support::writeFile(drive / (deep + "/far.txt"), "far");
    support::writeFile(drive / "w/root.txt", "root");
}

// w/flat: 20,000 files in one directory, whose statuses are read ahead of the thread that
// deletes them: sizes, dates, read-only and hidden files that differ from file to file, a few
// subdirectories, links to files and to a directory, and a file with two names.
constexpr int kFlatFiles = 20000;

void makeFlat(const TempDir& drive) {
    for (int n = 0; n < kFlatFiles; ++n) {
        const std::string name = drive / ("w/flat/f" + number(n, 5) + ".dat");
        support::writeFile(name, std::string(std::size_t(n % 7) * 10, 'a' + char(n % 26)));
        const timespec stamps[2] = {{0, UTIME_OMIT}, {n % 3 == 0 ? 978307200 : 1262304000, 0}};  // 2001, 2010
        EXPECT_EQ(::utimensat(AT_FDCWD, name.c_str(), stamps, 0), 0);
        if (n % 13 == 0) {
            EXPECT_EQ(::chmod(name.c_str(), 0444), 0);
        }
        if (n % 17 == 0) {
            EXPECT_EQ(::setxattr(name.c_str(), "user.DOSATTRIB", "0x2", 4, 0), 0);
        }
    }
    for (int d = 0; d < 5; ++d)
        for (int f = 0; f < 3; ++f)
            support::writeFile(drive / ("w/flat/sub" + std::to_string(d) + "/g" + std::to_string(f) + ".dat"), "in");
    for (int l = 0; l < 10; ++l)
        EXPECT_EQ(::symlink(("f" + number(l * 1000, 5) + ".dat").c_str(),
                            (drive / ("w/flat/link" + std::to_string(l) + ".dat")).c_str()),
                  0);
    EXPECT_EQ(::symlink("sub0", (drive / "w/flat/linkdir").c_str()), 0);
    support::writeFile(drive / "w/flat/pair_a.dat", "shared");
    EXPECT_EQ(::link((drive / "w/flat/pair_a.dat").c_str(), (drive / "w/flat/pair_b.dat").c_str()), 0);
}

// What an aborted or stopped run printed is true: every line a file gone, each once; the
// summary counts them, and the files that are left are the rest of the tree.
void expectTrueLines(const TempDir& drive, const std::vector<std::string>& lines, const std::string& summary,
                     std::size_t total) {
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        EXPECT_TRUE(seen.insert(line).second) << line;
        std::string path = line;
        for (char& c : path)
            if (c == '\\') c = '/';
        EXPECT_FALSE(support::exists(drive / path)) << line;
    }
    EXPECT_EQ(summary, std::to_string(lines.size()) + " files and 0 directories deleted");
    EXPECT_EQ(filesIn(drive.path()), total - lines.size());
    EXPECT_GT(filesIn(drive.path()), 0u);
}

support::RunResult walk(const TempDir& drive, const std::vector<std::string>& args, const char* threads, bool keep,
                        const std::string& cwd = "", const char* fault = nullptr) {
    support::RunOptions options;
    options.env = {{"NUKO_THREADS", threads}};
    if (fault != nullptr) options.env.push_back({"LX_TEST_FAIL_CALL", fault});
    options.timeoutMs = 300000;  // a serial walk of the whole tree on a loaded machine
    if (keep) {
        options.env.push_back({"DELDIR", "1"});
        options.env.push_back({"HOME", drive / "home"});
        options.env.push_back({"XDG_DATA_HOME", drive / "data"});
    }
    return support::runOnDrive(support::kNuko, drive, args, cwd, options);
}

struct Scenario {
    const char* name;
    std::vector<std::string> args;
    bool keep = false;  // DELDIR: into the trash
    std::string cwd;    // the working directory, below the drive's root
    void (*make)(const TempDir&) = makeTree;
    const char* fault = nullptr;  // LX_TEST_FAIL_CALL of both runs
};

class ParallelWalk : public ::testing::TestWithParam<Scenario> {};

TEST_P(ParallelWalk, PrintsAndLeavesWhatTheSerialWalkDoes) {
    const Scenario& scenario = GetParam();
    TempDir serialDrive;
    TempDir parallelDrive;
    scenario.make(serialDrive);
    scenario.make(parallelDrive);
    ASSERT_EQ(snapshot(serialDrive), snapshot(parallelDrive));

    const support::RunResult serial =
        walk(serialDrive, scenario.args, "1", scenario.keep, scenario.cwd, scenario.fault);
    const support::RunResult parallel =
        walk(parallelDrive, scenario.args, "8", scenario.keep, scenario.cwd, scenario.fault);
    ASSERT_EQ(serial.status, parallel.status) << parallel.err;
    EXPECT_EQ(parallel.err, "");
    // Compared whole, so that a difference is shown where it is.
    parallel_e2e::expectSameOutput(serial.out, parallel.out);
    EXPECT_EQ(snapshot(serialDrive), snapshot(parallelDrive));
    if (scenario.keep) {
        EXPECT_EQ(filesIn(serialDrive / "data"), filesIn(parallelDrive / "data"));
    }
}

const Scenario kScenarios[] = {
    {"Everything", {"C:\\w\\*", "/S", "/D", "/N"}},
    {"Quiet", {"C:\\w\\*", "/S", "/D", "/N", "/L"}},
    {"Mask", {"C:\\w\\*.log", "/S", "/N"}},
    {"ReadOnlyToo", {"C:\\w\\*", "/S", "/D", "/R", "/N"}},
    {"Sizes", {"C:\\w\\*", "/S", "/N", "/B:GT40"}},
    {"Content", {"C:\\w\\*.txt", "/S", "/N", "/A:needle"}},
    // Every overwrite is written through to the disk: one file in ten keeps the run short enough
    // for a loaded machine, and still runs on every thread.
    {"Overwritten", {"C:\\w\\*5.*", "/S", "/D", "/N", "/O"}},
    {"RenamedAndMoved", {"C:\\w\\*5.*", "/S", "/D", "/R", "/N", "/O+"}},
    {"Cut", {"C:\\w\\*", "/S", "/N", "/0"}},
    {"ExtendedAttributes", {"C:\\w\\*", "/S", "/N", "/EA"}},
    {"OneExtendedAttribute", {"C:\\w\\*", "/S", "/R", "/N", "/EA:NOTE"}},
    {"IntoTheTrash", {"C:\\w\\*", "/S", "/D", "/N"}, true},
    // The working directory, deep in a subtree another thread walks, is emptied and kept.
    {"WorkingDirectoryKept", {"C:\\w\\*", "/S", "/D", "/N"}, false, "w/d05/s1"},
    // One directory: its statuses are read ahead while one thread deletes in order.
    {.name = "Flat", .args = {"C:\\w\\flat\\*", "/S", "/D", "/N"}, .make = makeFlat},
    {.name = "FlatSizes", .args = {"C:\\w\\flat\\*", "/S", "/D", "/N", "/B:GT30"}, .make = makeFlat},
    {.name = "FlatDates", .args = {"C:\\w\\flat\\*", "/S", "/N", "/T:LT2005"}, .make = makeFlat},
    {.name = "FlatReadOnlyToo", .args = {"C:\\w\\flat\\*", "/S", "/D", "/R", "/N"}, .make = makeFlat},
    // A status that cannot be read ends the directory's search at that entry, on every thread.
    {.name = "FlatStatusFails",
     .args = {"C:\\w\\flat\\*", "/S", "/D", "/N"},
     .make = makeFlat,
     .fault = "statx:1:EIO:f10000.dat"},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, ParallelWalk, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// The trees of the aborted and stopped runs: directories of empty files at the drive's root.
struct Shape {
    const char* name;
    int directories;
    int files;  // in each
};

void makeShape(const TempDir& drive, const Shape& shape) {
    for (int d = 0; d < shape.directories; ++d)
        for (int f = 0; f < shape.files; ++f)
            support::writeFile(drive / ("d" + number(d, 2) + "/f" + number(f, 4) + ".tmp"), "");
}

// Wide: more directories than the queue takes, so that the main thread walks some of them
// itself; HandedOff: every directory goes to another thread (or is taken back by the main
// thread as a task), so that the abort reaches the run's end only from the directories handed
// off, and the exit status says whether it did.
const Shape kShapes[] = {{"Wide", 40, 500}, {"HandedOff", 6, 5000}};

std::string shapeName(const ::testing::TestParamInfo<Shape>& info) { return info.param.name; }

// A key pressed during a walk on 8 threads: every thread stops before its next entry, so no
// file goes while the question is on the screen; No lets them go on; Yes ends the run with the
// line of every file deleted, in the serial walk's order, the true count and status 1.
class ParallelAbort : public ::testing::TestWithParam<Shape> {};

TEST_P(ParallelAbort, EveryThreadWaitsAtTheQuestionAndYesEndsWithWhatWasDone) {
    TempDir drive;
    TempDir order;  // the same tree, for the serial walk's order of the lines
    for (const TempDir* tree : {&drive, &order}) makeShape(*tree, GetParam());
    const std::size_t total = filesIn(drive.path());
    const support::RunResult dry = walk(order, {"--dry-run", "*.tmp", "/S", "/N"}, "1", false);
    ASSERT_EQ(dry.status, 0);
    std::map<std::string, std::size_t> serialPlace;
    for (std::size_t at = 0, n = 0; at < dry.out.size(); ++n) {
        const std::size_t end = dry.out.find('\n', at);
        serialPlace[dry.out.substr(at, end - at)] = n;
        at = end + 1;
    }

    support::RunOptions options;
    options.cwd = drive.path();
    options.env = {{"OS2_DRIVES", "C=" + drive.path()}, {"NUKO_THREADS", "8"}};
    support::Pty pty(support::kNuko, {"*.tmp", "/S", "/N"}, options);
    ASSERT_TRUE(pty.waitFor(".tmp\r\n")) << pty.output();
    pty.send("q");
    ASSERT_TRUE(pty.waitFor(kAbortQuestion, 60000)) << pty.output().substr(0, 2000);
    const std::size_t atQuestion = filesIn(drive.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(filesIn(drive.path()), atQuestion) << "a file was deleted while the question was asked";
    const std::size_t firstQuestion = pty.output().find(kAbortQuestion);
    pty.send("n");
    ASSERT_TRUE(pty.waitFor(kAbortQuestion + "n\r\n")) << pty.output().substr(firstQuestion);
    const std::size_t afterNo = firstQuestion + kAbortQuestion.size() + 3;
    // The walk goes on: at least one more line, then the question again.
    ASSERT_TRUE(pty.waitFor(kAbortQuestion + "n\r\n" + "d")) << pty.output().substr(firstQuestion);
    pty.send("q");
    std::size_t secondQuestion = std::string::npos;
    for (int tries = 0; tries < 600 && secondQuestion == std::string::npos; ++tries) {
        pty.waitFor(std::string(1, '\x7f'), 100);  // reads what came meanwhile
        secondQuestion = pty.output().find(kAbortQuestion, afterNo);
    }
    ASSERT_NE(secondQuestion, std::string::npos) << pty.output().substr(afterNo, 2000);
    const std::size_t atSecond = filesIn(drive.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(filesIn(drive.path()), atSecond) << "a file was deleted while the question was asked";
    pty.send("y");
    // An aborted run ends with the failure status.
    ASSERT_EQ(pty.wait(60000), 1);

    // Every line is a file gone, once, in the serial walk's order; the count is theirs.
    const std::string& out = pty.output();
    const auto [lines, summary] = parallel_e2e::linesAroundTheQuestions(out, firstQuestion, secondQuestion);
    ASSERT_FALSE(summary.empty());
    std::size_t last = 0;
    for (const std::string& line : lines) {
        ASSERT_EQ(serialPlace.count(line), 1u) << line;
        EXPECT_GE(serialPlace[line], last) << line << " out of the serial order";
        last = serialPlace[line];
    }
    expectTrueLines(drive, lines, summary, total);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ParallelAbort, ::testing::ValuesIn(kShapes), shapeName);

// Reads the terminal's output until `text` has come `times` times; false after a minute.
bool waitForTimes(support::Pty& pty, const std::string& text, int times) {
    for (int tries = 0; tries < 600; ++tries) {
        int seen = 0;
        for (std::size_t at = pty.output().find(text); at != std::string::npos; at = pty.output().find(text, at + 1))
            ++seen;
        if (seen >= times) return true;
        pty.waitFor(std::string(1, '\x7f'), 100);  // reads what came meanwhile
    }
    return false;
}

// /P and /Q keep the walk on one thread until All is answered; after All the rest may go to
// other threads, and what the terminal shows is the same as with one thread.
TEST(ParallelPrompts, AllAnsweredLetsTheRestGoOnEveryCoreWithTheSameOutput) {
    std::string shown[2];
    std::map<std::string, std::string> left[2];
    const char* threads[2] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        TempDir drive;
        for (int d = 0; d < 30; ++d)
            for (int f = 0; f < 40; ++f)
                support::writeFile(drive / ("d" + number(d, 2) + "/f" + number(f, 2) + ".tmp"), "");
        support::RunOptions options;
        options.cwd = drive.path();
        options.env = {{"OS2_DRIVES", "C=" + drive.path()}, {"NUKO_THREADS", threads[i]}};
        support::Pty pty(support::kNuko, {"*.tmp", "/S", "/D", "/P", "/Q", "/N"}, options);
        // The first file is kept, the second deleted, then all files; the first directory is
        // kept, then all directories.
        ASSERT_TRUE(waitForTimes(pty, "Delete file ", 1)) << pty.output();
        pty.send("n");
        ASSERT_TRUE(waitForTimes(pty, "Delete file ", 2)) << pty.output();
        pty.send("y");
        ASSERT_TRUE(waitForTimes(pty, "Delete file ", 3)) << pty.output();
        pty.send("l");
        ASSERT_TRUE(waitForTimes(pty, "Remove directory ", 1)) << pty.output().substr(0, 3000);
        pty.send("n");
        ASSERT_TRUE(waitForTimes(pty, "Remove directory ", 2)) << pty.output().substr(0, 3000);
        pty.send("l");
        ASSERT_GE(pty.wait(60000), 0);
        shown[i] = pty.output();
        left[i] = snapshot(drive);
    }
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_EQ(left[1].size(), left[0].size());
    EXPECT_GT(left[0].size(), 0u);
}

// SIGTERM where no key can be pressed, during a walk on 8 threads: every thread finishes the
// entry in hand and stops; the lines are those of the files gone, once each, the count is
// theirs and the status 1.
class ParallelStop : public ::testing::TestWithParam<Shape> {};

TEST_P(ParallelStop, ASignalStopsEveryThreadAndTheCountIsTrue) {
    TempDir drive;
    makeShape(drive, GetParam());
    const std::size_t total = filesIn(drive.path());
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, 0);
        if (::chdir(drive.path().c_str()) != 0) ::_exit(126);
        ::setenv("OS2_DRIVES", ("C=" + drive.path()).c_str(), 1);
        ::setenv("NUKO_THREADS", "8", 1);
        ::unsetenv("NUKO-DEFAULT-OPTIONS");
        ::execl(support::kNuko, "nuko", "*.tmp", "/S", "/N", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[65536];
    bool sent = false;
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, std::size_t(got));
        if (!sent && text.find('\n') != std::string::npos) {
            ::kill(pid, SIGTERM);
            sent = true;
        }
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a stopped run ends as an aborted one";
    ASSERT_TRUE(sent);

    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << text.substr(at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_FALSE(lines.empty());
    const std::string summary = lines.back();
    lines.pop_back();
    expectTrueLines(drive, lines, summary, total);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ParallelStop, ::testing::ValuesIn(kShapes), shapeName);

}  // namespace
