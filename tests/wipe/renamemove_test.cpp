// Temporary names and rename-move on real directories: where the name lands, which names are
// taken, how many are tried, the stamps the move leaves, and every way the file keeps its own
// name.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <vector>

#include "nuko/wipe/wipe.h"
#include "platform/testhooks.h"
#include "wipe_drive.h"

namespace wipetest {
namespace {

using nuko::settings;
using nuko::target;

constexpr long long kOld = 978307200;  // 2001-01-01 UTC
const std::string kResetStamp = "1980-01-01 00:00:00";

void setOldStamps(const std::string& path) {
    const timespec times[2] = {{kOld, 0}, {kOld, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::string regexQuote(const std::string& text) {
    static const std::regex special(R"([\\^$.|?*+()\[\]{}])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The counter behind every name, read through a name without prefix: its eight digits.
long counterOf(const std::string& name) { return std::stol(name.substr(name.size() - 12, 8)); }

// What the counter leaves of a name with the clock's prefix (five digits, tenths of a second,
// seconds and minutes): its last three digits.
long counterAfterPrefix(const std::string& name) { return std::stol(name.substr(name.size() - 7, 3)); }

// The file named by an OS/2 path in this test's directory, on disk.
std::string lastComponent(const std::string& os2Path) { return os2Path.substr(os2Path.rfind('\\') + 1); }

using nuko::RenameMove;

class RenameMoveTest : public WipeFiles {
protected:
    void SetUp() override {
        WipeFiles::SetUp();
        support::makeDir(onDisk("sub"));
    }

    RenameMove prepare(const std::string& relative, const char*& deleteName) {
        return nuko::renameMoveOverwrite(os2(relative).c_str(), deleteName);
    }

    // A temporary name for a file in sub, with names enough to try.
    std::string tempName(const char* prefix) {
        int namesLeft = 1000;
        return nuko::makeTempName(os2("sub\\FILE"), prefix, namesLeft);
    }
};

TEST_F(RenameMoveTest, FileTakesATimeNameInItsDirectoryWithStampsOf1980) {
    support::writeFile(onDisk("sub/REPORT.DOC"), std::string(100, 'x'));
    support::writeFile(onDisk("sub/SECOND.DOC"), "y");
    setOldStamps(onDisk("sub/REPORT.DOC"));

    const char* deleteName = nullptr;
    ASSERT_EQ(prepare("sub\\REPORT.DOC", deleteName), RenameMove::Ok);
    EXPECT_EQ(deleteName, target.nameBuffer);
    const std::string first = target.nameBuffer;
    EXPECT_TRUE(std::regex_match(first, std::regex(regexQuote(os2("sub")) + R"(\\\d{8}\.tmp)"))) << first;
    EXPECT_FALSE(support::exists(onDisk("sub/REPORT.DOC")));
    const std::string moved = onDisk("sub/" + lastComponent(first));
    EXPECT_EQ(mtimeOf(moved), kResetStamp);
    EXPECT_EQ(atimeOf(moved), kResetStamp);
    EXPECT_EQ(support::readFile(moved), std::string(100, '\0'));

    ASSERT_EQ(prepare("sub\\SECOND.DOC", deleteName), RenameMove::Ok);
    const std::string second = target.nameBuffer;
    // The prefix follows the clock, which may have moved on between the two names.
    EXPECT_EQ((counterAfterPrefix(second) - counterAfterPrefix(first) + 1000) % 1000, 1) << first << " " << second;
    EXPECT_EQ(support::readFile(onDisk("sub/" + lastComponent(second))), std::string(1, '\0'));
}

TEST_F(RenameMoveTest, PrefixTakesTheFirstDigitsAndFollowsTheClock) {
    nuko::makeTempPrefix();
    const std::string prefix = target.tempPrefix;
    ASSERT_TRUE(std::regex_match(prefix, std::regex(R"(\d[0-5]\d[0-5]\d)"))) << prefix;
    const std::string name = tempName("12345");
    EXPECT_TRUE(std::regex_match(name, std::regex(regexQuote(os2("sub")) + R"(\\12345\d{3}\.tmp)"))) << name;
    EXPECT_EQ(tempName("123456"), "");
}

TEST_F(RenameMoveTest, ExistingCandidateIsSkipped) {
    const std::string first = tempName("");
    const long counter = counterOf(first);
    char next[32];
    std::snprintf(next, sizeof next, "%08ld.tmp", counter + 1);
    support::writeFile(onDisk(std::string("sub/") + next), "taken");
    const std::string name = tempName("");
    EXPECT_EQ(name, os2("sub\\") + std::to_string(counter + 2) + ".tmp");
    EXPECT_EQ(support::readFile(onDisk(std::string("sub/") + next)), "taken");
}

// TMP, which the seed's names followed, is never looked at: a directory named by text could be
// exchanged for a link to one that others can read.
TEST_F(RenameMoveTest, NameLandsInTheFilesOwnDirectoryWhateverTmpSays) {
    support::makeDir(onDisk("cwd/sub"));
    ASSERT_EQ(::chdir(onDisk("cwd").c_str()), 0);
    for (const char* tmp : {"", "C:\\", "sub", "D:\\"}) {
        SCOPED_TRACE(tmp);
        if (*tmp == '\0')
            ::unsetenv("TMP");
        else
            setTmp(tmp);
        const std::string name = tempName("");
        EXPECT_TRUE(std::regex_match(name, std::regex(regexQuote(os2("sub\\")) + R"(\d{8}\.tmp)"))) << name;
    }
}

// Names made in advance for every value of the clock cannot hold a file up: a few dozen are
// tried, then the file is deleted under its own name (and the caller says so).
TEST_F(RenameMoveTest, AtMost64NamesAreTriedForOneFile) {
    for (int last = 0; last < 1000; ++last) {
        char name[32];
        std::snprintf(name, sizeof name, "sub/12345%03d.tmp", last);
        support::writeFile(onDisk(name), "");
    }
    int namesLeft = nuko::kTempNamesPerFile;
    EXPECT_EQ(nuko::makeTempName(os2("sub\\A.TXT"), "12345", namesLeft), "");
    EXPECT_EQ(namesLeft, 0);
    namesLeft = 0;
    EXPECT_EQ(nuko::makeTempName(os2("sub\\A.TXT"), "", namesLeft), "");  // none left, none tried
}

TEST_F(RenameMoveTest, LowerCaseDriveStillMoves) {
    std::strcpy(target.drive, "c:");
    support::writeFile(onDisk("sub/A.TXT"), "a");
    const char* deleteName = nullptr;
    ASSERT_EQ(prepare("sub\\A.TXT", deleteName), RenameMove::Ok);
    EXPECT_FALSE(support::exists(onDisk("sub/A.TXT")));
    EXPECT_TRUE(support::exists(onDisk("sub/" + lastComponent(target.nameBuffer))));
}

// Every way the file keeps its own name: it is then deleted under it, with its stamps as they
// were, and the caller says that it was not moved.
TEST_F(RenameMoveTest, NameOnAnotherDriveOrTooLongIsNotUsed) {
    // The file's path fits, a temporary name beside it ("\\" and "NNNNNNNN.tmp") does not.
    const std::string parent = "sub/" + std::string(200, 'd') + "/";
    const std::string longDir = parent + std::string(250 - os2(parent).size(), 'e');
    support::makeDir(onDisk(longDir));
    ASSERT_GT(os2(longDir).size() + 13, std::size_t(nuko::kPathMax));
    ASSERT_LE(os2(longDir).size() + 6, std::size_t(nuko::kPathMax));
    settings.partialBytes = 0;  // /O-, so that nothing but a move could touch the stamps

    for (const std::string& directory : {std::string("sub"), longDir}) {
        SCOPED_TRACE(directory);
        std::strcpy(target.drive, directory == "sub" ? "D:" : "C:");
        support::writeFile(onDisk(directory + "/A.TXT"), "abc");
        setOldStamps(onDisk(directory + "/A.TXT"));
        const ULONG moves = LxTestMoveCalls();
        const char* deleteName = nullptr;
        ASSERT_EQ(prepare(directory + "\\A.TXT", deleteName), RenameMove::NotMoved);
        EXPECT_EQ(std::string(deleteName), os2(directory + "\\A.TXT"));
        EXPECT_EQ(LxTestMoveCalls(), moves);
        EXPECT_EQ(mtimeOf(onDisk(directory + "/A.TXT")), localStamp(kOld));
    }
}

struct MoveCase {
    const char* name;
    APIRET code;
    ULONG times;
    RenameMove result;
    ULONG calls;
};

const MoveCase kMoves[] = {
    {"access denied every time", ERROR_ACCESS_DENIED, 11, RenameMove::NotMoved, 11},
    {"access denied ten times", ERROR_ACCESS_DENIED, 10, RenameMove::Ok, 11},
    {"another failure", ERROR_SHARING_VIOLATION, 1, RenameMove::NotMoved, 1},
    {"the name held another file", ERROR_ENTRY_CHANGED, 1, RenameMove::Changed, 1},
};

TEST_F(RenameMoveTest, MoveIsRetriedWithFreshNamesOnlyWhileAccessIsDenied) {
    settings.partialBytes = 0;
    for (const MoveCase& row : kMoves) {
        SCOPED_TRACE(row.name);
        support::writeFile(onDisk("sub/A.TXT"), "abc");
        setOldStamps(onDisk("sub/A.TXT"));
        const long counter = counterOf(tempName(""));
        const ULONG moves = LxTestMoveCalls();

        LxTestForceMoveResult(row.code, row.times);
        const char* deleteName = nullptr;
        ASSERT_EQ(prepare("sub\\A.TXT", deleteName), row.result);
        LxTestForceMoveResult(0, 0);

        EXPECT_EQ(LxTestMoveCalls() - moves, row.calls);
        EXPECT_EQ(counterOf(tempName("")), counter + long(row.calls) + 1);  // one name per call
        const bool moved = row.result == RenameMove::Ok;
        EXPECT_EQ(support::exists(onDisk("sub/A.TXT")), !moved);
        if (moved) {
            EXPECT_EQ(mtimeOf(onDisk("sub/" + lastComponent(deleteName))), kResetStamp);
            ASSERT_EQ(::unlink(onDisk("sub/" + lastComponent(deleteName)).c_str()), 0);
        } else {
            EXPECT_EQ(std::string(deleteName), os2("sub\\A.TXT"));
            EXPECT_EQ(mtimeOf(onDisk("sub/A.TXT")), localStamp(kOld));
        }
    }
}

// The kernel tells every open of a file inside a watched directory.
std::vector<std::string> openedOrMovedNames(int watch) {
    std::vector<std::string> seen;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0) seen.push_back(std::string(event->mask & IN_OPEN ? "open " : "move ") + event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    return seen;
}

TEST_F(RenameMoveTest, MoveOnlyNeverOpensTheFile) {
    support::writeFile(onDisk("sub/LOCKED"), "secret");
    ASSERT_EQ(::chmod(onDisk("sub/LOCKED").c_str(), 0), 0);
    settings.partialBytes = 0;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, onDisk("sub").c_str(), IN_OPEN | IN_MOVED_FROM), 0);

    const char* deleteName = nullptr;
    ASSERT_EQ(prepare("sub\\LOCKED", deleteName), RenameMove::Ok);
    EXPECT_EQ(openedOrMovedNames(watch), std::vector<std::string>{"move LOCKED"});
    ::close(watch);

    const std::string moved = onDisk("sub/" + lastComponent(deleteName));
    EXPECT_EQ(mtimeOf(moved), kResetStamp);
    ::chmod(moved.c_str(), 0600);
    EXPECT_EQ(support::readFile(moved), "secret");
}

// The stamps and contents of a file with other names are those names' too.
TEST_F(RenameMoveTest, FileWithAnotherNameKeepsItsDataAndStamps) {
    support::writeFile(onDisk("sub/A.TXT"), "shared");
    ASSERT_EQ(::link(onDisk("sub/A.TXT").c_str(), onDisk("other").c_str()), 0);
    setOldStamps(onDisk("other"));
    const char* deleteName = nullptr;

    const ULONG moves = LxTestMoveCalls();
    EXPECT_EQ(prepare("sub\\A.TXT", deleteName), RenameMove::Failed);  // /O+: would write
    EXPECT_EQ(LxTestMoveCalls(), moves);
    EXPECT_EQ(std::string(deleteName), os2("sub\\A.TXT"));

    settings.partialBytes = 0;  // /O-: only the name changes
    ASSERT_EQ(prepare("sub\\A.TXT", deleteName), RenameMove::Ok);
    EXPECT_FALSE(support::exists(onDisk("sub/A.TXT")));
    EXPECT_EQ(support::readFile(onDisk("other")), "shared");
    EXPECT_EQ(mtimeOf(onDisk("other")), localStamp(kOld));
    EXPECT_EQ(mtimeOf(onDisk("sub/" + lastComponent(deleteName))), localStamp(kOld));
}

TEST_F(RenameMoveTest, FailedOverwriteKeepsTheName) {
    const ULONG moves = LxTestMoveCalls();
    const char* deleteName = nullptr;
    EXPECT_EQ(prepare("sub\\MISSING", deleteName), RenameMove::Failed);
    EXPECT_EQ(deleteName, target.nameBuffer);
    EXPECT_EQ(std::string(deleteName), os2("sub\\MISSING"));
    EXPECT_EQ(LxTestMoveCalls(), moves);
}

}  // namespace
}  // namespace wipetest
