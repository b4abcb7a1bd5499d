// A walk's view of the entries its searches listed: the status a search read answers the next
// query of that entry, but never once the layer itself has changed it; and an entry of a held
// directory is reached through the directory, whatever its path has come to mean since.
#include "platform/os2.h"
#include "support/mapped_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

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

}  // namespace
