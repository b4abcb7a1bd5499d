// A walk's view of the entries its searches listed: the status a search read answers the next
// query of that entry, but never once the layer itself has changed it; and an entry of a held
// directory is reached through the directory, whatever its path has come to mean since.
#include "platform/os2.h"
#include "support/mapped_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using support::DriveTest;

namespace {

class Held : public DriveTest {
protected:
    // A search of C:\t\* kept open while `body` runs (its first entry `name`, when given).
    void withSearchAt(const char* name, const std::function<void()>& body) {
        HDIR handle = HDIR_CREATE;
        FILEFINDBUF3 found{};
        ULONG count = 1;
        ASSERT_EQ(DosFindFirst("C:\\t\\*", &handle, FILE_ARCHIVED | FILE_READONLY, &found, sizeof found, &count,
                               FIL_STANDARD),
                  NO_ERROR);
        if (name != nullptr) {
            ASSERT_STREQ(found.achName, name);
        }
        body();
        EXPECT_EQ(DosFindClose(handle), NO_ERROR);
    }
    FILESTATUS3 query(const char* path) {
        FILESTATUS3 status{};
        EXPECT_EQ(DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status), NO_ERROR);
        return status;
    }
};

TEST_F(Held, ALayerChangeIsSeenByTheNextQuery) {
    struct Row {
        const char* what;
        std::function<void()> change;
        std::function<void(const FILESTATUS3&)> check;
    };
    const Row rows[] = {
        {"read-only cleared",
         [this] {
             FILESTATUS3 status = query("C:\\t\\a.txt");
             status.attrFile &= ~FILE_READONLY;
             ASSERT_EQ(DosSetPathInfo("C:\\t\\a.txt", FIL_STANDARD, &status, sizeof status, 0), NO_ERROR);
         },
         [](const FILESTATUS3& s) { EXPECT_EQ(s.attrFile & FILE_READONLY, 0u); }},
        {"written through a handle",
         [] {
             HFILE file = 0;
             ULONG action = 0;
             ASSERT_EQ(DosOpen("C:\\t\\a.txt", &file, &action, 0, FILE_NORMAL, OPEN_ACTION_REPLACE_IF_EXISTS,
                               OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr),
                       NO_ERROR);
             ULONG written = 0;
             ASSERT_EQ(DosWrite(file, "0123456789", 10, &written), NO_ERROR);
             ASSERT_EQ(DosClose(file), NO_ERROR);
         },
         [](const FILESTATUS3& s) { EXPECT_EQ(s.cbFile, 10u); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        support::writeFile(drive / "t/a.txt", "abc");
        ASSERT_EQ(chmod((drive / "t/a.txt").c_str(), std::strcmp(row.what, "read-only cleared") == 0 ? 0444 : 0644), 0);
        withSearchAt("a.txt", [&] {
            row.change();
            row.check(query("C:\\t\\a.txt"));
        });
        ASSERT_EQ(unlink((drive / "t/a.txt").c_str()), 0);
    }
}

// The directory is held by its descriptor: renamed away and replaced by a link to elsewhere,
// its entries are still the ones it holds, and the link's target is never reached.
TEST_F(Held, EntriesAreReachedThroughTheHeldDirectory) {
    support::writeFile(drive / "t/a.txt", "abc");
    support::writeFile(drive / "t/b.txt", "keep");
    support::TempDir elsewhere;
    support::writeFile(elsewhere / "b.txt", "precious");
    withSearchAt(nullptr, [&] {
        ASSERT_EQ(rename((drive / "t").c_str(), (drive / "t.old").c_str()), 0);
        ASSERT_EQ(symlink(elsewhere.path().c_str(), (drive / "t").c_str()), 0);
        EXPECT_EQ(query("C:\\t\\b.txt").cbFile, 4u);
        EXPECT_EQ(DosDelete("C:\\t\\b.txt"), NO_ERROR);
        EXPECT_EQ(DosMove("C:\\t\\a.txt", "C:\\t\\c.txt"), NO_ERROR);
    });
    EXPECT_EQ(support::readFile(elsewhere / "b.txt"), "precious");
    EXPECT_FALSE(support::exists(drive / "t.old/b.txt"));
    EXPECT_TRUE(support::exists(drive / "t.old/c.txt"));
    EXPECT_FALSE(support::exists(elsewhere / "c.txt"));
}

// A walk searches a directory again and again (subdirectories, files, emptiness); the layer
// may rewind the descriptor of the search before instead of opening the directory anew, but
// only while the name still leads to that very directory: one replaced meanwhile (by another
// directory or by a link) is refused as it is without any search before, and the directory
// moved aside is never read.
TEST_F(Held, ASubdirectorySearchedAgainIsTheOneTheNameLeadsToNow) {
    struct Row {
        const char* what;
        void (*change)(const std::string& top, const std::string& elsewhere);
        APIRET rc;  // of the second search
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {"unchanged, one file deleted by the walk",
         [](const std::string& top, const std::string&) {
             EXPECT_EQ(DosDelete(("C:\\" + top.substr(top.rfind('/') + 1) + "\\sub\\x.txt").c_str()), NO_ERROR);
         },
         NO_ERROR,
         {"y.txt"}},
        {"unchanged, one file added by someone else",
         [](const std::string& top, const std::string&) { support::writeFile(top + "/sub/z.txt", "z"); },
         NO_ERROR,
         {"x.txt", "y.txt", "z.txt"}},
        {"replaced by another directory",
         [](const std::string& top, const std::string&) {
             ASSERT_EQ(rename((top + "/sub").c_str(), (top + "/sub.old").c_str()), 0);
             support::writeFile(top + "/sub/other.txt", "o");
         },
         ERROR_ACCESS_DENIED,
         {}},
        {"replaced by a link to a directory elsewhere",
         [](const std::string& top, const std::string& elsewhere) {
             ASSERT_EQ(rename((top + "/sub").c_str(), (top + "/sub.old").c_str()), 0);
             ASSERT_EQ(symlink(elsewhere.c_str(), (top + "/sub").c_str()), 0);
         },
         ERROR_PATH_NOT_FOUND,
         {}},
    };
    int run = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        support::TempDir elsewhere;
        support::writeFile(elsewhere / "secret.txt", "s");
        // A directory of its own for each row: a typed name that led to one directory must not
        // lead to another later in the same process.
        const std::string name = "r" + std::to_string(run++);
        const std::string top = drive / name;
        support::writeFile(top + "/sub/x.txt", "x");
        support::writeFile(top + "/sub/y.txt", "y");
        const std::string outerPattern = "C:\\" + name + "\\*";
        const std::string innerPattern = "C:\\" + name + "\\sub\\*";
        HDIR outer = HDIR_CREATE;
        FILEFINDBUF3 found{};
        ULONG count = 1;
        ASSERT_EQ(DosFindFirst(outerPattern.c_str(), &outer, MUST_HAVE_DIRECTORY | 0x37, &found, sizeof found, &count,
                               FIL_STANDARD),
                  NO_ERROR);
        while (std::strcmp(found.achName, "sub") != 0) {
            ASSERT_EQ(DosFindNext(outer, &found, sizeof found, &count), NO_ERROR);
        }
        const auto list = [&](APIRET expected) {
            std::vector<std::string> names;
            HDIR inner = HDIR_CREATE;
            FILEFINDBUF3 entry{};
            ULONG n = 1;
            APIRET rc = DosFindFirst(innerPattern.c_str(), &inner, 0x27, &entry, sizeof entry, &n, FIL_STANDARD);
            EXPECT_EQ(rc, expected);
            for (; rc == NO_ERROR; rc = DosFindNext(inner, &entry, sizeof entry, &n)) names.push_back(entry.achName);
            if (expected == NO_ERROR) {
                EXPECT_EQ(DosFindClose(inner), NO_ERROR);
            }
            std::sort(names.begin(), names.end());
            return names;
        };
        EXPECT_EQ(list(NO_ERROR), (std::vector<std::string>{"x.txt", "y.txt"}));
        row.change(top, elsewhere.path());
        EXPECT_EQ(list(row.rc), row.names);
        EXPECT_EQ(DosFindClose(outer), NO_ERROR);
        EXPECT_TRUE(support::exists(elsewhere / "secret.txt"));
    }
}

// The status read when a subdirectory's search opened answers the walk's next query of that
// directory, and never once the layer has changed it.
TEST_F(Held, ASubdirectorysStatusFromItsSearchGivesWayToAChange) {
    support::writeFile(drive / "d/sub/x.txt", "x");
    HDIR outer = HDIR_CREATE;
    FILEFINDBUF3 found{};
    ULONG count = 1;
    ASSERT_EQ(DosFindFirst("C:\\d\\*", &outer, MUST_HAVE_DIRECTORY | 0x37, &found, sizeof found, &count, FIL_STANDARD),
              NO_ERROR);
    while (std::strcmp(found.achName, "sub") != 0)
        ASSERT_EQ(DosFindNext(outer, &found, sizeof found, &count), NO_ERROR);
    ASSERT_EQ(DosDelete("C:\\d\\sub\\x.txt"), NO_ERROR);
    const auto searchSub = [] {
        HDIR inner = HDIR_CREATE;
        FILEFINDBUF3 entry{};
        ULONG n = 1;
        ASSERT_EQ(DosFindFirst("C:\\d\\sub\\*", &inner, 0x37, &entry, sizeof entry, &n, FIL_STANDARD), NO_ERROR);
        EXPECT_EQ(DosFindClose(inner), NO_ERROR);
    };
    searchSub();
    FILESTATUS3 status = query("C:\\d\\sub");
    EXPECT_EQ(status.attrFile & (FILE_DIRECTORY | FILE_READONLY), ULONG(FILE_DIRECTORY));
    status.attrFile |= FILE_READONLY;
    ASSERT_EQ(DosSetPathInfo("C:\\d\\sub", FIL_STANDARD, &status, sizeof status, 0), NO_ERROR);
    searchSub();
    EXPECT_EQ(query("C:\\d\\sub").attrFile & FILE_READONLY, ULONG(FILE_READONLY));
    status.attrFile &= ~FILE_READONLY;
    ASSERT_EQ(DosSetPathInfo("C:\\d\\sub", FIL_STANDARD, &status, sizeof status, 0), NO_ERROR);
    searchSub();
    EXPECT_EQ(DosDeleteDir("C:\\d\\sub"), NO_ERROR);
    EXPECT_FALSE(support::exists(drive / "d/sub"));
    EXPECT_EQ(DosFindClose(outer), NO_ERROR);
}

}  // namespace
