// Statuses read ahead by helper threads: a search reports what it reports without them, in the
// same order; an entry changed after its status was read ahead is handled as a walk without
// helpers handles it; and a change the walk itself makes is seen at the next entry it reaches.
#include "platform/os2.h"
#include "support/in_child.h"
#include "support/mapped_drive.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using support::DriveTest;

namespace {

// Enough files in one directory for its batch to be read ahead, few enough for one batch.
constexpr int kFiles = 300;
constexpr ULONG kFilesMask = FILE_ARCHIVED | FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM;

class ReadAhead : public DriveTest {
protected:
    void SetUp() override { ASSERT_EQ(LxSetReadAhead(2), NO_ERROR); }
    void TearDown() override { EXPECT_EQ(LxSetReadAhead(0), NO_ERROR); }

    // A directory of its own for each row: a name typed again must lead to the directory it led
    // to before.
    void makeFiles(const std::string& directory) {
        dir = directory;
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = drive / (dir + "/f" + std::to_string(i));
            support::writeFile(name, std::string(std::size_t(i % 17), 'x'));
            if (i % 7 == 0) {
                ASSERT_EQ(chmod(name.c_str(), 0444), 0);
            }
        }
        support::makeDir(drive / (dir + "/sub"));
        ASSERT_EQ(symlink("f1", (drive / (dir + "/link")).c_str()), 0);
    }
    std::string in(const std::string& name) const { return "C:\\" + dir + "\\" + name; }

    // A walk's pass over the directory: each entry listed, `atEntry` run, the entry queried (its
    // attributes and size) and, when `remove`, deleted; one line per entry and one for the end.
    std::vector<std::string> walk(bool remove, const std::function<void(const std::string&)>& atEntry = {}) {
        std::vector<std::string> lines;
        const APIRET rc = forEachListed([&](const FILEFINDBUF3& found) {
            const std::string name = found.achName;
            if (atEntry) atEntry(name);
            const std::string path = in(name);
            FILESTATUS3 status{};
            std::string line = name + " listed " + std::to_string(found.attrFile) + "/" + std::to_string(found.cbFile);
            const APIRET queried = DosQueryPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status);
            line += " queried " + std::to_string(queried) + " " + std::to_string(status.attrFile) + "/" +
                    std::to_string(status.cbFile);
            if (remove) {
                if (status.attrFile & FILE_READONLY) {
                    status.attrFile &= ~FILE_READONLY;
                    line += " cleared " +
                            std::to_string(DosSetPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status, 0));
                }
                line += " deleted " + std::to_string(DosDelete(path.c_str()));
            }
            lines.push_back(line);
        });
        lines.push_back("end " + std::to_string(rc));
        return lines;
    }

    // Each entry of the directory's file search, in its order, once the helpers have had the
    // time to read the batch's statuses; the code the search ended with.
    APIRET forEachListed(const std::function<void(const FILEFINDBUF3&)>& visit) {
        HDIR handle = HDIR_CREATE;
        FILEFINDBUF3 found{};
        ULONG count = 1;
        APIRET rc = DosFindFirst(in("*").c_str(), &handle, kFilesMask, &found, sizeof found, &count, FIL_STANDARD);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (rc == NO_ERROR) {
            visit(found);
            count = 1;
            rc = DosFindNext(handle, &found, sizeof found, &count);
        }
        if (handle != HDIR_CREATE) DosFindClose(handle);
        return rc;
    }

    std::string dir;
};

// The process's descriptors and what each refers to.
std::map<int, std::string> openDescriptors() {
    std::map<int, std::string> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code failed;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), failed);
        open[std::stoi(entry.path().filename())] = failed ? "?" : target.string();
    }
    return open;
}

bool holdsADeletedFile() {
    for (const auto& [fd, target] : openDescriptors())
        if (target.ends_with(" (deleted)")) return true;
    return false;
}

rlim_t softDescriptorLimit() {
    struct rlimit limit {};
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    return limit.rlim_cur;
}

TEST_F(ReadAhead, ASearchReportsWhatItReportsWithoutHelpers) {
    makeFiles("t");
    const std::vector<std::string> ahead = walk(false);
    ASSERT_EQ(LxSetReadAhead(0), NO_ERROR);
    const std::vector<std::string> alone = walk(false);
    EXPECT_EQ(ahead, alone);
    EXPECT_EQ(ahead.size(), std::size_t(kFiles) + 2);  // the files, the link and the end

    ASSERT_EQ(LxSetReadAhead(3), NO_ERROR);
    for (const std::string& line : walk(true)) {
        if (line.rfind("end ", 0) == 0) continue;
        EXPECT_NE(line.find(" deleted 0"), std::string::npos) << line;
    }
    EXPECT_TRUE(support::exists(drive / "t/sub"));
    EXPECT_FALSE(support::exists(drive / "t/f1"));
    EXPECT_FALSE(support::exists(drive / "t/link"));
}

// The helpers read a regular file's status through a descriptor of it, which they close once
// the walk has passed the file, so that a file it deleted is freed there. Over a directory of
// several batches (the slots of one batch used again by the next) every file held is let go
// while the helpers still run; once they end, the process has exactly the descriptors it had,
// each the same, and its limit on them is what it was.
TEST_F(ReadAhead, EveryFileHeldIsLetGo) {
    ASSERT_EQ(LxSetReadAhead(0), NO_ERROR);
    dir = "many";
    for (int i = 0; i < 2500; ++i) support::writeFile(drive / (dir + "/f" + std::to_string(i)), "x");
    const std::map<int, std::string> before = openDescriptors();
    const rlim_t limitBefore = softDescriptorLimit();

    ASSERT_EQ(LxSetReadAhead(4), NO_ERROR);
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_TRUE(limit.rlim_cur > limitBefore || limit.rlim_cur == limit.rlim_max);
    const std::vector<std::string> lines = walk(true);
    ASSERT_EQ(lines.size(), 2501u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_NE(lines[i].find(" deleted 0"), std::string::npos) << lines[i];
    EXPECT_EQ(lines.back(), "end " + std::to_string(ERROR_NO_MORE_FILES));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (holdsADeletedFile() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(holdsADeletedFile()) << "a deleted file is still held while the helpers run";

    ASSERT_EQ(LxSetReadAhead(0), NO_ERROR);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(softDescriptorLimit(), limitBefore);
}

// Descriptors are short (a hard limit the layer cannot raise, in a child process): the helpers
// hold what room is left for them and read the other files by name, and the walk, which opens
// each file before its deletion as a content search does, never runs out of descriptors.
TEST_F(ReadAhead, FewDescriptorsLeaveTheWalkWhole) {
    ASSERT_EQ(LxSetReadAhead(0), NO_ERROR);  // no helper thread would live on in the child
    dir = "few";
    for (int i = 0; i < 2500; ++i) support::writeFile(drive / (dir + "/f" + std::to_string(i)), "x");
    const support::Exchange child = support::inChild(support::KeyInput::Pipe, "", [&] {
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 600;  // room for 44 holds beyond the walk's own
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || LxSetReadAhead(4) != NO_ERROR) return 100;
        int failed = 0;
        const std::vector<std::string> lines = walk(true, [&](const std::string& name) {
            HFILE file = 0;
            ULONG action = 0;
            if (DosOpen(in(name).c_str(), &file, &action, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                        OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr) != NO_ERROR ||
                DosClose(file) != NO_ERROR)
                ++failed;
        });
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].find(" queried 0 ") == std::string::npos || lines[i].find(" deleted 0") == std::string::npos)
                ++failed;
        if (lines.size() != 2501 || lines.back() != "end " + std::to_string(ERROR_NO_MORE_FILES)) ++failed;
        if (LxSetReadAhead(0) != NO_ERROR || holdsADeletedFile()) ++failed;
        return std::min(failed, 99);
    });
    EXPECT_EQ(child.result, 0) << child.output;
    EXPECT_FALSE(support::exists(drive / "few/f0"));
    EXPECT_FALSE(support::exists(drive / "few/f2499"));
    ASSERT_EQ(LxSetReadAhead(2), NO_ERROR);
}

// Another process changes the entry the search will reach last, after its status was read
// ahead and before its turn: it is never deleted as the file it was.
TEST_F(ReadAhead, AnEntryChangedAfterItsReadIsHandledAsWithoutHelpers) {
    struct Row {
        const char* what;
        std::function<void(const std::string& path)> change;
        // With the lines of the entry that was changed, if it was listed.
        std::function<void(const std::string& path, const std::vector<std::string>& lines)> check;
    };
    const std::string aside = drive / "aside";
    const Row rows[] = {
        {"removed", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); },
         [](const std::string&, const std::vector<std::string>& lines) {
             // Listed from the status read before it went, or passed over as gone.
             for (const std::string& line : lines)
                 EXPECT_NE(line.find(" deleted " + std::to_string(ERROR_FILE_NOT_FOUND)), std::string::npos) << line;
         }},
        {"replaced by a directory",
         [](const std::string& path) {
             ASSERT_EQ(unlink(path.c_str()), 0);
             support::writeFile(path + "/inside", "kept");
         },
         [](const std::string& path, const std::vector<std::string>& lines) {
             EXPECT_EQ(support::readFile(path + "/inside"), "kept");
             for (const std::string& line : lines) EXPECT_EQ(line.find(" deleted 0"), std::string::npos) << line;
         }},
        {"moved away and replaced by a link to it",
         [aside](const std::string& path) {
             ASSERT_EQ(rename(path.c_str(), aside.c_str()), 0);
             ASSERT_EQ(symlink(aside.c_str(), path.c_str()), 0);
         },
         [aside](const std::string&, const std::vector<std::string>&) {
             EXPECT_TRUE(support::exists(aside)) << "the file the link leads to was deleted";
         }},
    };
    int rowNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        makeFiles("t" + std::to_string(rowNumber++));
        const std::vector<std::string> order = walk(false);
        ASSERT_GE(order.size(), 2u);
        const std::string last = order[order.size() - 2].substr(0, order[order.size() - 2].find(' '));
        const std::string path = drive / (dir + "/" + last);
        bool changed = false;
        const std::vector<std::string> lines = walk(true, [&](const std::string&) {
            if (!changed) row.change(path);
            changed = true;
        });
        EXPECT_EQ(lines.back(), "end " + std::to_string(ERROR_NO_MORE_FILES));
        for (const std::string& line : lines) {
            if (line.rfind(last + " ", 0) != 0 && line.rfind("end ", 0) != 0) {
                EXPECT_NE(line.find(" deleted 0"), std::string::npos) << line;
            }
        }
        std::vector<std::string> changedLines;
        for (const std::string& line : lines)
            if (line.rfind(last + " ", 0) == 0) changedLines.push_back(line);
        row.check(path, changedLines);
        unlink(aside.c_str());
    }
}

// A file with two names in the directory: what the walk does to the first name it reaches is
// seen when it reaches the second, although the second's status was read before.
TEST_F(ReadAhead, TheWalksOwnChangeIsSeenThroughAnotherName) {
    struct Row {
        const char* what;
        std::function<void(const std::string& path)> change;
        std::function<void(const std::string& path)> check;
    };
    const Row rows[] = {
        {"the first name deleted", [](const std::string& path) { EXPECT_EQ(DosDelete(path.c_str()), NO_ERROR); },
         [](const std::string& path) {
             ULONG links = 0;
             EXPECT_EQ(LxQueryLinkCount(path.c_str(), &links), NO_ERROR);
             EXPECT_EQ(links, 1u);
         }},
        {"stamps set through the first name",
         [](const std::string& path) {
             FILESTATUS3 status{};
             ASSERT_EQ(DosQueryPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status), NO_ERROR);
             status.fdateLastWrite = makeDate(USHORT((5 << 9) | (6 << 5) | 7));
             ASSERT_EQ(DosSetPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status, 0), NO_ERROR);
         },
         [](const std::string& path) {
             FILESTATUS3 status{};
             ASSERT_EQ(DosQueryPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status), NO_ERROR);
             EXPECT_EQ(dateWord(status.fdateLastWrite), (5 << 9) | (6 << 5) | 7);
         }},
        {"read-only cleared through the first name",
         [](const std::string& path) {
             FILESTATUS3 status{};
             ASSERT_EQ(DosQueryPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status), NO_ERROR);
             status.attrFile &= ~FILE_READONLY;
             ASSERT_EQ(DosSetPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status, 0), NO_ERROR);
         },
         [](const std::string& path) {
             FILESTATUS3 status{};
             ASSERT_EQ(DosQueryPathInfo(path.c_str(), FIL_STANDARD, &status, sizeof status), NO_ERROR);
             EXPECT_EQ(status.attrFile & FILE_READONLY, 0u);
         }},
    };
    int rowNumber = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        makeFiles("t" + std::to_string(rowNumber++));
        const std::string first = drive / (dir + "/pair_a");
        support::writeFile(first, "shared");
        ASSERT_EQ(link(first.c_str(), (drive / (dir + "/pair_b")).c_str()), 0);
        // Read-only, and what the walk leaves of it, only on the row that clears it: otherwise
        // a link count of two would keep the bit and the deletion from going the same way.
        if (std::strcmp(row.what, "read-only cleared through the first name") == 0) {
            ASSERT_EQ(chmod(first.c_str(), 0444), 0);
        }
        int reached = 0;
        const APIRET rc = forEachListed([&](const FILEFINDBUF3& found) {
            if (std::strncmp(found.achName, "pair_", 5) == 0)
                (reached++ == 0 ? row.change : row.check)(in(found.achName));
        });
        EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
        EXPECT_EQ(reached, 2);
    }
}

}  // namespace
