// Content searches run ahead of their turn on other threads while a directory's thread deletes
// in order: with 8 threads the output is the serial walk's byte for byte and the tree is left
// as it leaves it, a read that fails is said for its file alone, and the abort key stops the
// searches ahead as it stops the walk.
#include "parallel_e2e/same_output.h"
#include "support/harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using parallel_e2e::filesIn;
using parallel_e2e::kAbortQuestion;
using parallel_e2e::snapshot;
using support::TempDir;

constexpr std::size_t kBlock = 256 * 1024;  // what a search reads at a time
const char* const kStrings[] = {"ALPHA", "BRAVO", "CHARLIE"};

std::string number(int n, int width) {
    std::string text = std::to_string(n);
    return std::string(std::size_t(width) - std::min<std::size_t>(text.size(), std::size_t(width)), '0') + text;
}

// Digits only, so that no string is there by chance.
std::string filler(std::size_t size, int seed) {
    std::string data(size, '0');
    for (std::size_t i = 0; i < size; ++i) data[i] = char('0' + (i * 7 + std::size_t(seed)) % 10);
    return data;
}

// File i of a tree: most large enough to be searched ahead, one in ten small, two of a few MiB
// (a string across the boundary of two blocks in one); the strings it holds are the bits of
// i % 8, so that some hold all, some a few, some none.
std::string fileData(int i) {
    std::size_t size = 64 * 1024 + std::size_t(i * 1237 % 40000);
    if (i % 10 == 3) size = 1500 + std::size_t(i);
    if (i == 7 || i == 150) size = 3 * 1024 * 1024 + std::size_t(i);
    std::string data = filler(size, i);
    for (int s = 0; s < 3; ++s) {
        if ((i % 8 & (1 << s)) == 0) continue;
        const std::string string = kStrings[s];
        std::size_t at = size * std::size_t(s + 1) / 4;
        if (size > 2 * kBlock && s == 1) at = kBlock - 2;
        if (s == 2) at = size - string.size();  // its last byte the file's last
        data.replace(at, string.size(), string);
    }
    return data;
}

struct Shape {
    int directories;  // 0: the files lie in w itself
    int files;
};

// The files of a shape under w/, with every file whose number ends in 0 read-only; `locked`
// files (an ordinary user's run only) cannot be read by anyone but root.
void makeTree(const TempDir& drive, const Shape& shape, bool locked) {
    for (int i = 0; i < shape.files; ++i) {
        const std::string folder = shape.directories == 0 ? "w" : "w/d" + number(i % shape.directories, 2);
        const std::string path = drive / (folder + "/f" + number(i, 3) + (i % 4 == 0 ? ".log" : ".bin"));
        support::writeFile(path, fileData(i));
        if (i % 10 == 0) {
            EXPECT_EQ(::chmod(path.c_str(), 0444), 0);
        }
        if (locked && i % 31 == 5) {
            EXPECT_EQ(::chmod(path.c_str(), 0), 0);
        }
    }
}

void chownTree(const TempDir& drive, unsigned user) {
    ASSERT_EQ(::chown(drive.path().c_str(), user, user), 0);
    for (const auto& item : std::filesystem::recursive_directory_iterator(drive.path()))
        ASSERT_EQ(::lchown(item.path().c_str(), user, user), 0);
}

support::RunResult walk(const TempDir& drive, std::vector<std::string> args, const char* threads,
                        support::RunOptions options = {}) {
    options.env.push_back({"NUKO_THREADS", threads});
    options.timeoutMs = 300000;  // a serial walk on a loaded machine
    return support::runOnDrive(support::kNuko, drive, args, "", options);
}

std::vector<std::string> withStrings(std::vector<std::string> args) {
    for (const char* string : kStrings) args.push_back(std::string("/A:") + string);
    return args;
}

struct Scenario {
    const char* name;
    Shape shape;
    std::vector<std::string> args;  // the /A: strings are added
    bool keep = false;              // DELDIR: into the trash
};

class ParallelContent : public ::testing::TestWithParam<Scenario> {};

TEST_P(ParallelContent, PrintsAndLeavesWhatTheSerialWalkDoes) {
    const Scenario& scenario = GetParam();
    // Files no one but root may read are unreadable only to an ordinary user.
    const std::optional<unsigned> user = support::ordinaryUser();
    TempDir serialDrive;
    TempDir parallelDrive;
    support::RunOptions options;
    options.asUser = user;
    if (scenario.keep) {
        options.env = {{"DELDIR", "1"}, {"HOME", "/nonexistent"}};
    }
    for (const TempDir* drive : {&serialDrive, &parallelDrive}) {
        makeTree(*drive, scenario.shape, user.has_value());
        if (user) chownTree(*drive, *user);
    }
    ASSERT_EQ(snapshot(serialDrive), snapshot(parallelDrive));

    support::RunOptions serialOptions = options;
    support::RunOptions parallelOptions = options;
    if (scenario.keep) {
        serialOptions.env.push_back({"XDG_DATA_HOME", serialDrive / "data"});
        parallelOptions.env.push_back({"XDG_DATA_HOME", parallelDrive / "data"});
    }
    const std::vector<std::string> args = withStrings(scenario.args);
    const support::RunResult serial = walk(serialDrive, args, "1", serialOptions);
    const support::RunResult parallel = walk(parallelDrive, args, "8", parallelOptions);
    ASSERT_EQ(serial.status, parallel.status) << parallel.err;
    EXPECT_EQ(parallel.err, "");
    parallel_e2e::expectSameOutput(serial.out, parallel.out);
    EXPECT_EQ(snapshot(serialDrive), snapshot(parallelDrive));
    if (user) {
        EXPECT_NE(serial.out.find("ERROR: cannot search file "), std::string::npos) << "no file was unreadable";
    }
}

constexpr Shape kOneDirectory{0, 300};
constexpr Shape kManyDirectories{20, 500};

const Scenario kScenarios[] = {
    {"OneDirectory", kOneDirectory, {"C:\\w\\*", "/S", "/N"}},
    {"ReadOnlyToo", kOneDirectory, {"C:\\w\\*", "/R", "/N"}},
    {"RenamedAndMoved", kOneDirectory, {"C:\\w\\*5.*", "/R", "/N", "/O+"}},
    {"Cut", kOneDirectory, {"C:\\w\\*", "/R", "/N", "/0"}},
    {"IntoTheTrash", kOneDirectory, {"C:\\w\\*", "/R", "/N"}, true},
    {"ManyDirectories", kManyDirectories, {"C:\\w\\*", "/S", "/D", "/R", "/N"}},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, ParallelContent, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

std::vector<std::string> linesOf(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t stop = text.find(end, at);
        if (stop == std::string::npos) break;
        lines.push_back(text.substr(at, stop - at));
        at = stop + end.size();
    }
    return lines;
}

// Where each file comes in the search's order: the lines of a dry run that selects them all.
std::map<std::string, std::size_t> listingOrder(const TempDir& drive) {
    const support::RunResult dry = walk(drive, {"--dry-run", "C:\\w\\*", "/S", "/R", "/N"}, "1");
    EXPECT_EQ(dry.status, 0);
    std::map<std::string, std::size_t> place;
    for (const std::string& line : linesOf(dry.out)) place.emplace(line, place.size());
    return place;
}

// A read that fails, wherever the shim's count (kept across every thread) makes it fall: on the
// directory's thread or on a searcher, on the first file, in the middle or on the last block
// read. The file it hit is said at its turn and stays; every other file goes or stays as in a
// run without the fault, and the lines come in the search's order.
// How often each call was made by a run.
std::map<std::string, unsigned long> callsOf(const TempDir& drive, const std::vector<std::string>& args,
                                             support::RunResult* result = nullptr) {
    TempDir counts;
    support::RunOptions options;
    options.env = {{"LX_TEST_CALL_COUNTS", counts / "calls"}};
    const support::RunResult ran = walk(drive, args, "8", options);
    if (result != nullptr) *result = ran;
    return support::readCallCounts(counts / "calls");
}

TEST(ParallelContentFaults, AFailedReadIsSaidForItsFileAloneInItsPlace) {
    const std::vector<std::string> args = withStrings({"C:\\w\\*", "/N"});
    std::map<std::string, std::string> cleanTree;
    std::set<std::string> cleanLines;
    unsigned long before = 0;  // the reads before the first file's search: the drive's file system
    unsigned long reads = 0;
    {
        TempDir drive;
        makeTree(drive, kOneDirectory, false);
        before = callsOf(drive, withStrings({"C:\\w\\none", "/N"}))["read"];
        support::RunResult clean;
        reads = callsOf(drive, args, &clean)["read"];
        ASSERT_EQ(clean.status, 0) << clean.out;
        for (const std::string& line : linesOf(clean.out)) cleanLines.insert(line);
        cleanTree = snapshot(drive);
    }
    ASSERT_GT(reads, before + 100);

    const std::string said = "ERROR: cannot search file ";
    for (const unsigned long nth : {before + 1, (before + reads) / 2, reads}) {
        SCOPED_TRACE("read " + std::to_string(nth) + " of " + std::to_string(reads));
        TempDir drive;
        makeTree(drive, kOneDirectory, false);
        const std::map<std::string, std::size_t> place = listingOrder(drive);
        support::RunOptions options;
        options.env = {{"LX_TEST_FAIL_CALL", "read:" + std::to_string(nth) + ":EIO"}};
        const support::RunResult faulted = walk(drive, args, "8", options);
        EXPECT_EQ(faulted.status, 1);
        std::vector<std::string> lines = linesOf(faulted.out);
        ASSERT_FALSE(lines.empty());
        const std::string summary = lines.back();
        lines.pop_back();

        std::string hit;
        std::size_t last = 0;
        std::size_t deleted = 0;
        for (const std::string& line : lines) {
            const bool error = line.rfind(said, 0) == 0;
            const std::string file = error ? line.substr(said.size()) : line;
            if (error) {
                EXPECT_EQ(hit, "") << "a second file said: " << line;
                hit = file;
            } else {
                EXPECT_EQ(cleanLines.count(line), 1u) << line;
                ++deleted;
            }
            ASSERT_EQ(place.count(file), 1u) << line;
            EXPECT_GE(place.at(file), last) << line << " out of the search's order";
            last = place.at(file);
        }
        ASSERT_NE(hit, "") << faulted.out;
        std::map<std::string, std::string> expected = cleanTree;
        std::string relative = "/" + hit.substr(3);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const bool wouldGo = cleanLines.count(hit) == 1;
        EXPECT_EQ(deleted, cleanLines.size() - 1 - (wouldGo ? 1 : 0));
        EXPECT_EQ(summary, std::to_string(deleted) + " files and 0 directories deleted");
        const std::map<std::string, std::string> left = snapshot(drive);
        ASSERT_EQ(left.count(relative), 1u) << "the file whose read failed is gone: " << relative;
        expected[relative] = left.at(relative);
        EXPECT_EQ(left, expected);
    }
}

// Reads what came meanwhile until `text` is there from `from` on; false after a minute.
bool waitFrom(support::Pty& pty, const std::string& text, std::size_t from) {
    for (int tries = 0; tries < 600; ++tries) {
        if (pty.output().find(text, from) != std::string::npos) return true;
        pty.waitFor(std::string(1, '\x7f'), 100);
    }
    return false;
}

// A key pressed while the searches of one directory's files run ahead on 8 threads (slowed,
// so that many are under way): nothing is deleted while the question is on the screen; No lets
// the walk go on; Yes ends it with the line of every file deleted, in the search's order, and
// the true count, and nothing that was searched ahead after that is used.
TEST(ParallelContentAbort, NothingGoesWhileTheQuestionIsAskedAndYesEndsWithWhatWasDone) {
    TempDir drive;
    // Each file holds every string, and is large enough to be searched ahead.
    const std::string data = fileData(15);
    ASSERT_GE(data.size(), 32u * 1024);
    for (int f = 0; f < 400; ++f) support::writeFile(drive / ("w/f" + number(f, 3) + ".bin"), data);
    const std::size_t total = filesIn(drive.path());
    const std::map<std::string, std::size_t> place = listingOrder(drive);

    support::RunOptions options;
    options.cwd = drive.path();
    options.env = {{"OS2_DRIVES", "C=" + drive.path()}, {"NUKO_THREADS", "8"}, {"NUKO_TEST_SEARCH_DELAY_MS", "20"}};
    support::Pty pty(SLOWNUKO_BINARY, withStrings({"C:\\w\\*", "/N"}), options);
    ASSERT_TRUE(pty.waitFor(".bin\r\n", 60000)) << pty.output();
    pty.send("q");
    ASSERT_TRUE(pty.waitFor(kAbortQuestion, 60000)) << pty.output().substr(0, 2000);
    const std::size_t atQuestion = filesIn(drive.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(filesIn(drive.path()), atQuestion) << "a file was deleted while the question was asked";
    const std::size_t firstQuestion = pty.output().find(kAbortQuestion);
    pty.send("n");
    const std::size_t afterNo = firstQuestion + kAbortQuestion.size() + 3;
    ASSERT_TRUE(waitFrom(pty, ".bin\r\n", afterNo)) << pty.output().substr(firstQuestion);
    pty.send("q");
    ASSERT_TRUE(waitFrom(pty, kAbortQuestion, afterNo)) << pty.output().substr(afterNo, 2000);
    const std::size_t secondQuestion = pty.output().find(kAbortQuestion, afterNo);
    const std::size_t atSecond = filesIn(drive.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(filesIn(drive.path()), atSecond) << "a file was deleted while the question was asked";
    pty.send("y");
    ASSERT_EQ(pty.wait(60000), 1);

    const std::string& out = pty.output();
    const auto [lines, summary] = parallel_e2e::linesAroundTheQuestions(out, firstQuestion, secondQuestion);
    ASSERT_FALSE(summary.empty());

    std::size_t last = 0;
    for (const std::string& line : lines) {
        ASSERT_EQ(place.count(line), 1u) << line;
        EXPECT_GE(place.at(line), last) << line << " out of the search's order";
        last = place.at(line);
        std::string path = drive / line.substr(3);
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_FALSE(support::exists(path)) << line;
    }
    EXPECT_EQ(summary, std::to_string(lines.size()) + " files and 0 directories deleted");
    EXPECT_EQ(filesIn(drive.path()), total - lines.size());
    EXPECT_GT(filesIn(drive.path()), 0u) << "the run was not aborted before its end";
}

}  // namespace
