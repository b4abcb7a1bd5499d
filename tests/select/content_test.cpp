// /A: strings and the content search of real files, through the layer on a mapped drive.
#include "nuko/core/open_file.h"
#include "nuko/select/select.h"
#include "support/elsewhere.h"
#include "support/fresh_run.h"
#include "support/harness.h"
#include "support/mapped_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace nuko;

namespace {

// Drive S: for the whole program; every test puts files of its own names on it.
class SearchDrive : public ::testing::Environment {
public:
    // The directory comes first, as the mapping is built from its path.
    void SetUp() override {
        dir_ = std::make_unique<support::TempDir>();
        mapping_ = std::make_unique<support::MappedDrives>("S=" + dir_->path());
    }
    // Undone in reverse, so that S: does not point at a directory already removed.
    void TearDown() override {
        mapping_.reset();
        dir_.reset();
    }
    // Dereferences the pointer unchecked, so it may be called only between SetUp and TearDown, not
    // while static objects are being built.
    static const support::TempDir& dir() { return *dir_; }

private:
    // Static, because putFile and the tests reach the directory without having the environment
    // object.
    static inline std::unique_ptr<support::TempDir> dir_;
    static inline std::unique_ptr<support::MappedDrives> mapping_;
};

// GoogleTest takes ownership of the environment and deletes it. The variable is there so that the
// registration runs during static initialization, before the tests start.
[[maybe_unused]] auto* const kDrive = ::testing::AddGlobalTestEnvironment(new SearchDrive);

// The file on the drive and its OS/2 name.
std::string putFile(const std::string& name, std::string_view content) {
    support::writeFile(SearchDrive::dir() / name, content);
    return "S:\\" + name;
}

// The block a search reads into: 256 KiB, and room in front for the 254 bytes carried over.
constexpr ULONG kSearchWindow = 254 + 256 * 1024;

// Filler without any letter of the strings searched for.
std::string filler(std::size_t length) { return std::string(length, '.'); }

// The string placed at an offset of a file of the given size.
std::string placed(std::size_t size, std::size_t offset, const std::string& string) {
    std::string content = filler(size);
    // Replaces as many bytes as it puts in, so the size stays as asked, provided that offset plus
    // the string's length does not exceed it.
    content.replace(offset, string.size(), string);
    return content;
}

constexpr std::size_t kBlock = 256 * 1024;  // the reads of the search, a boundary to straddle
// 17 bytes long: placed 5 before a boundary, it has 5 bytes on one side and 12 on the other.
const std::string kNeedle = "NEEDLE-0123456789";
// The last byte differs from the 254 before it, so a search that compares one byte too few or
// loses the last one can be told from a correct one.
const std::string kLongest = std::string(254, 'L') + "!";  // 255 bytes

// found is true only when all of the strings occur in the content.
struct ContentCase {
    const char* what;
    std::string content;
    std::vector<std::string> strings;
    bool found;
};

// The offsets put a string on both sides of a read boundary. "One byte into the next block" starts
// at 262144 - 17 + 1 = 262128, which leaves 16 bytes before the boundary and 1 after it. The
// 255-byte string at kBlock - 254 has just its "!" in the next block, the most that must be
// carried over. "Cut by the end of the file" keeps 16 of the 17 bytes, so nothing may match.
std::vector<ContentCase> contentCases() {
    // They share "bc", so a search that went on behind the first match would miss the second
    // string in "abcd".
    const std::string abc = "abc", bcd = "bcd";
    return {
        {"empty file", "", {"x"}, false},
        {"shorter than the string", "NEEDLE", {kNeedle}, false},
        {"exactly the string", kNeedle, {kNeedle}, true},
        {"at the very start", kNeedle + filler(5000), {kNeedle}, true},
        {"5 before 4096", placed(8192, 4091, kNeedle), {kNeedle}, true},
        {"5 before 6144", placed(8192, 6139, kNeedle), {kNeedle}, true},
        {"5 before 8192", placed(10000, 8187, kNeedle), {kNeedle}, true},
        {"5 before a block", placed(2 * kBlock, kBlock - 5, kNeedle), {kNeedle}, true},
        {"5 before the second block", placed(3 * kBlock, 2 * kBlock - 5, kNeedle), {kNeedle}, true},
        {"one byte into the next block", placed(2 * kBlock, kBlock - kNeedle.size() + 1, kNeedle), {kNeedle}, true},
        {"255 bytes ending a block", placed(2 * kBlock, kBlock - 255, kLongest), {kLongest}, true},
        {"255 bytes, last one in the next block", placed(2 * kBlock, kBlock - 254, kLongest), {kLongest}, true},
        {"255 bytes starting at a block's last byte", placed(2 * kBlock, kBlock - 1, kLongest), {kLongest}, true},
        {"ends a file of 4095", placed(4095, 4095 - kNeedle.size(), kNeedle), {kNeedle}, true},
        {"ends a file of 4096", placed(4096, 4096 - kNeedle.size(), kNeedle), {kNeedle}, true},
        {"ends a file of 6144", placed(6144, 6144 - kNeedle.size(), kNeedle), {kNeedle}, true},
        {"ends a file of one block", placed(kBlock, kBlock - kNeedle.size(), kNeedle), {kNeedle}, true},
        {"ends a file one past a block", placed(kBlock + 1, kBlock + 1 - kNeedle.size(), kNeedle), {kNeedle}, true},
        {"ends a file of two blocks", placed(2 * kBlock, 2 * kBlock - kNeedle.size(), kNeedle), {kNeedle}, true},
        {"cut by the end of the file", placed(6144, 6144 - kNeedle.size(), kNeedle).substr(0, 6143), {kNeedle}, false},
        {"absent from a large file", filler(3 * kBlock + 77), {kNeedle}, false},
        {"overlapping strings", "abcd", {abc, bcd}, true},
        {"overlapping strings, only the first there", "abc", {abc, bcd}, false},
        {"in any order", "abcd", {bcd, abc}, true},
        {"last string missing", "abcd", {abc, "xyz"}, false},
        {"first near the end, second at the start",
         "START" + placed(kBlock + 100, kBlock + 50, "END"),
         {"END", "START"},
         true},
        {"repeated first byte", "aaaaaab", {"aaab"}, true},
        {"other case only", "say HELLO", {"Hello"}, false},
        {"same case", "say Hello", {"Hello"}, true},
        {"binary bytes", std::string("\x00\xff\x01", 3) + "\xfe\x80", {"\xfe\x80"}, true},
    };
}

class ContentSearch : public support::FreshRun {};

TEST_F(ContentSearch, FilesAreSearchedToAVerdict) {
    int index = 0;
    for (const ContentCase& c : contentCases()) {
        SCOPED_TRACE(c.what);
        // Strings add up in the settings and all of them must be found, so those of the previous
        // case have to go first.
        releaseOptionLists();
        setStartValues(1);
        for (const std::string& string : c.strings) ASSERT_EQ(addSearchString(string.c_str()), SearchParse::Stored);
        const std::string path = putFile("case" + std::to_string(index++) + ".bin", c.content);
        // Neither 0 nor 1, so a verdict that was never written fails the check below.
        short found = -7;
        // Ok says that the file could be searched, not that anything was found; cases without a
        // match expect it too.
        EXPECT_EQ(containsAllStrings(path.c_str(), found), FileWork::Ok);
        EXPECT_EQ(found, c.found ? 1 : 0);
    }
}

TEST_F(ContentSearch, SearchFileFromTheCurrentPosition) {
    const std::string path = putFile("position.bin", "xyz" + filler(100));
    HFILE file = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpen(path.c_str(), &file, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, nullptr),
              NO_ERROR);
    EXPECT_EQ(searchFile(file, "xyz", 3), Scan::Found);
    ULONGLONG position = 0;
    // From offset 1 only "yz" and dots are left, so a match here would mean that the search had
    // gone back to the start by itself.
    ASSERT_EQ(DosSetFilePtr(file, 1, FILE_BEGIN, &position), NO_ERROR);
    EXPECT_EQ(searchFile(file, "xyz", 3), Scan::NotFound);
    // Back to where the string is present, so that the failure below can come only from the
    // missing window.
    ASSERT_EQ(DosSetFilePtr(file, 0, FILE_BEGIN, &position), NO_ERROR);
    // The window is kept for the run once made; a run that cannot have it searches nothing.
    releaseSearchWindow();
    LxTestFailAllocation(kSearchWindow);
    // Failed must stay distinct from NotFound: without a window nothing is known about the file.
    EXPECT_EQ(searchFile(file, "xyz", 3), Scan::Failed);
    EXPECT_EQ(DosClose(file), NO_ERROR);
}

// A string is never cut or dropped: a file holding only part of what was asked for, or
// lacking a string that was left out, would be deleted.
TEST_F(ContentSearch, LongestTextIsKeptWholeALongerOneIsRefused) {
    std::string text;
    // Running numbers instead of one repeated letter, so that a shortened or shifted copy does not
    // compare equal by chance. 300 characters leave enough for both the 256 and the 255 taken
    // below.
    for (int i = 0; text.size() < 300; ++i) text += std::to_string(i) + ",";
    // 256 characters are one too many, and the refused text must leave no entry behind.
    EXPECT_EQ(addSearchString(text.substr(0, 256).c_str()), SearchParse::TextTooLong);
    EXPECT_EQ(settings.searchStrings.count, 0);
    ASSERT_EQ(addSearchString(text.substr(0, 255).c_str()), SearchParse::Stored);
    EXPECT_EQ(std::string(settings.searchStrings.entries[0].text), text.substr(0, 255));
    // Holds the first 254 of the 255 characters, then ">" where the last should be. Had the stored
    // string lost its last character, this file would match.
    const std::string path = putFile("cut.txt", "<" + text.substr(0, 254) + ">");
    short found = 0;
    EXPECT_EQ(containsAllStrings(path.c_str(), found), FileWork::Ok);
    EXPECT_EQ(found, 0);
}

TEST_F(ContentSearch, EmptyTextIsInvalidAndSeventeenthIsRefused) {
    EXPECT_EQ(addSearchString(""), SearchParse::InvalidValue);
    EXPECT_EQ(settings.searchStrings.count, 0);
    for (int i = 0; i < kListCapacity; ++i)
        ASSERT_EQ(addSearchString(("s" + std::to_string(i)).c_str()), SearchParse::Stored);
    EXPECT_EQ(addSearchString("seventeenth"), SearchParse::ListFull);
    // With the list full, an empty text still gets its own code, so the value is checked before
    // the room.
    EXPECT_EQ(addSearchString(""), SearchParse::InvalidValue);
    ASSERT_EQ(settings.searchStrings.count, kListCapacity);
    // The last slot still has its own string: the refused seventeenth did not overwrite it.
    EXPECT_STREQ(settings.searchStrings.entries[15].text, "s15");
}

TEST_F(ContentSearch, NoMemoryForTheFirstString) {
    // The slots for all strings are one block, requested with the first string; when that fails,
    // the list must stay as empty as before.
    LxTestFailAllocation(sizeof(TextSlot256) * kListCapacity);
    EXPECT_EQ(addSearchString("x"), SearchParse::NoMemory);
    EXPECT_EQ(settings.searchStrings.count, 0);
    EXPECT_EQ(settings.searchStrings.entries, nullptr);
}

TEST_F(ContentSearch, UnsearchableFilesFail) {
    ASSERT_EQ(addSearchString("x"), SearchParse::Stored);
    support::makeDir(SearchDrive::dir() / "adir");
    const std::string fifo = SearchDrive::dir() / "a.fifo";
    // A plain open of a FIFO for reading waits until a writer comes. The search has to turn it
    // down instead, or this test would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = putFile("locked.txt", "x");
    ASSERT_EQ(chmod((SearchDrive::dir() / "locked.txt").c_str(), 0), 0);
    const bool root = geteuid() == 0;
    for (const char* path : {"S:\\missing.txt", "S:\\adir", "S:\\a.fifo", "S:\\locked.txt"}) {
        if (root && std::strcmp(path, "S:\\locked.txt") == 0) continue;  // root reads it anyway
        SCOPED_TRACE(path);
        // Starts as nonzero to show that a failure sets it to 0, so a caller that looks at found
        // alone does not take an unread file for a match.
        short found = 7;
        EXPECT_EQ(containsAllStrings(path, found), FileWork::Failed);
        EXPECT_EQ(found, 0);
    }
}

TEST_F(ContentSearch, NoMemoryForTheWindowFails) {
    ASSERT_EQ(addSearchString("x"), SearchParse::Stored);
    const std::string path = putFile("window.txt", "x");
    // Asked for after the string is stored and before the search, which is when the window is
    // requested. A window kept from earlier would not be allocated again, so the run must not have
    // one yet.
    LxTestFailAllocation(kSearchWindow);
    short found = 7;
    EXPECT_EQ(containsAllStrings(path.c_str(), found), FileWork::Failed);
    EXPECT_EQ(found, 0);
}

// Appends to a file from another thread until stopped: first `first`, then blocks that hold the
// needle, a millisecond apart, at most 16 MiB in all.
class Appender {
public:
    Appender(const std::string& path, std::string first) : fd_(::open(path.c_str(), O_WRONLY | O_APPEND)) {
        thread_ = std::thread([this, first] {
            const std::string block = placed(kBlock, 100, kNeedle);
            bool wrote = ::write(fd_, first.data(), first.size()) == ssize_t(first.size());
            for (int i = 0; wrote && i < 64 && !stop_; ++i) {
                wrote = ::write(fd_, block.data(), block.size()) == ssize_t(block.size());
                appended_ = appended_ || wrote;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            done_ = true;
        });
    }
    ~Appender() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    // Until the first block is there (or the writing failed).
    void waitForFirstBlock() const {
        while (!appended_ && !done_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> appended_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A file that grows while it is searched (another writer opened it after the search did, and
// keeps appending) is searched as far as the size it had when it was opened: the search ends,
// and what it finds is what those bytes hold.
TEST_F(ContentSearch, AGrowingFileIsSearchedAsFarAsItsSizeAtTheOpen) {
    const struct {
        const char* what;
        std::string content;
        std::string appendedFirst;
        short found;
    } rows[] = {
        {"not in the opened size, appended after it", filler(3 * kBlock), "", 0},
        {"begun at the end of the opened size, ended after it",
         placed(3 * kBlock, 3 * kBlock - 8, kNeedle.substr(0, 8)), kNeedle.substr(8), 0},
        {"ending the opened size", placed(3 * kBlock, 3 * kBlock - kNeedle.size(), kNeedle), "", 1},
    };
    ASSERT_EQ(addSearchString(kNeedle.c_str()), SearchParse::Stored);
    // Each block waits, so that the writer appends while the search goes on.
    LxTestSlowSearches(20);
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = "growing" + std::to_string(index++) + ".bin";
        const std::string path = putFile(name, row.content);
        OpenFile file;
        ASSERT_EQ(openForSearch(path.c_str(), file), NO_ERROR);
        short found = 7;
        FileWork searched = FileWork::Failed;
        {
            const Appender writer(SearchDrive::dir() / name, row.appendedFirst);
            writer.waitForFirstBlock();
            searched = searchAllStrings(file.handle(), found);
        }
        EXPECT_GT(support::readFile(SearchDrive::dir() / name).size(), row.content.size());
        EXPECT_EQ(searched, FileWork::Ok);
        EXPECT_EQ(found, row.found);
    }
    LxTestSlowSearches(0);
}

TEST_F(ContentSearch, FileOpenForWritingElsewhereIsSkipped) {
    ASSERT_EQ(addSearchString("x"), SearchParse::Stored);
    const std::string path = putFile("written.txt", "x marks the spot");
    const std::string linuxPath = SearchDrive::dir() / "written.txt";
    if (!support::leasesWork(linuxPath)) GTEST_SKIP() << "no read leases on this file system";

    short found = 7;
    FileWork held = FileWork::Ok;
    short foundWhileHeld = 0;
    {
        // The block ends the writer's life before the second search; the first result is copied
        // out and checked after that.
        const support::OpenElsewhere writer(linuxPath, O_WRONLY | O_APPEND);
        ASSERT_TRUE(writer.opened());
        held = containsAllStrings(path.c_str(), found);
        foundWhileHeld = found;
    }
    EXPECT_EQ(held, FileWork::Failed);
    EXPECT_EQ(foundWhileHeld, 0);
    // Once the writer is gone the file is searched again.
    EXPECT_EQ(containsAllStrings(path.c_str(), found), FileWork::Ok);
    // The same file and the same string now match, so the earlier 0 came from the writer and not
    // from the content.
    EXPECT_EQ(found, 1);
}

}  // namespace
