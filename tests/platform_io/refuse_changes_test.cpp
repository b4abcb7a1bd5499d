// LxRefuseChanges, a dry run's guarantee: once called, no call of the layer changes anything,
// whatever the program asks for; reading goes on as before. It cannot be switched off, so each
// case runs in a child of its own.
#include "file_fixture.h"
#include "support/in_child.h"

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The 97, 98 and 99 returned further down mark a setup step that went wrong in the child, so a
// mismatch shows where a case stopped.
constexpr APIRET kRefused = ERROR_WRITE_PROTECT;

class RefusedChanges : public FileTest {
protected:
    // The stat comes last, once the files are written, because before_ is the state that the
    // result of every case is compared with.
    void SetUp() override {
        support::writeFile(drive / "a.txt", "data");
        support::makeDir(drive / "empty");
        ::stat((drive / "a.txt").c_str(), &before_);
    }
    // The call's result in a child after LxRefuseChanges, and what it left of the files.
    APIRET inDryRun(const std::function<APIRET()>& call) {
        // The lambda's int comes back as done.result: 99 when the early open failed, 98 when the
        // early write was not refused, otherwise the code of the call under test.
        const support::Exchange done = support::inChild(support::KeyInput::Pipe, "", [&] {
            HFILE early = 0;
            ULONG action = 0;
            // A handle opened for writing before the refusal cannot write after it either.
            if (DosOpen(os2("a.txt").c_str(), &early, &action, 0, FILE_NORMAL, kOpenExisting,
                        OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr) != NO_ERROR)
                return 99;
            // Has to follow the open above: afterwards an open for writing is itself refused, and
            // there would be no early handle to try.
            LxRefuseChanges();
            ULONG written = 0;
            const APIRET write = DosWrite(early, "xx", 2, &written);
            DosClose(early);
            if (write != kRefused) return 98;
            return int(call());
        });
        // The parent looks at the disk only after the child is done, and uses the system's own
        // stat rather than the layer under test.
        struct stat after {};
        EXPECT_EQ(::stat((drive / "a.txt").c_str(), &after), 0);
        EXPECT_EQ(support::readFile(drive / "a.txt"), "data");
        EXPECT_EQ(after.st_mode, before_.st_mode);
        // A file deleted and written anew could have the same text and mode; the inode number can
        // give that away.
        EXPECT_EQ(after.st_ino, before_.st_ino);
        // The change time moves with a write, a rename or a change of mode, so it also shows a
        // change that was made and then undone.
        EXPECT_EQ(after.st_ctim.tv_sec, before_.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before_.st_ctim.tv_nsec);
        EXPECT_TRUE(support::exists(drive / "empty"));
        // b.txt is the target of both the move and the create case.
        EXPECT_FALSE(support::exists(drive / "b.txt"));
        return APIRET(done.result);
    }

private:
    struct stat before_ {};
};

TEST_F(RefusedChanges, EveryChangingCallIsRefusedAndReadingStillWorks) {
    const std::string a = os2("a.txt");
    const auto open = [a](ULONG flags, ULONG mode) {
        // Captures by copy, since the returned lambda runs long after this call's parameters are
        // gone.
        return [a, flags, mode] {
            HFILE handle = 0;
            ULONG action = 0;
            const APIRET rc = DosOpen(a.c_str(), &handle, &action, 0, FILE_NORMAL, flags, mode, nullptr);
            if (rc == NO_ERROR) DosClose(handle);
            return rc;
        };
    };
    const struct {
        const char* call;
        std::function<APIRET()> run;
        APIRET expected;
    } cases[] = {
        {"DosDelete", [a] { return DosDelete(a.c_str()); }, kRefused},
        {"DosForceDelete", [a] { return DosForceDelete(a.c_str()); }, kRefused},
        {"DosDeleteDir", [this] { return DosDeleteDir(os2("empty").c_str()); }, kRefused},
        {"DosMove", [this, a] { return DosMove(a.c_str(), os2("b.txt").c_str()); }, kRefused},
        {"DosSetPathInfo",
         [a] {
             FILESTATUS3 status{};
             // The query only reads, so it has to work in a dry run too. Adding one bit to the
             // attributes just read makes the set a real change.
             if (DosQueryPathInfo(a.c_str(), FIL_STANDARD, &status, sizeof status) != NO_ERROR) return APIRET(97);
             status.attrFile |= FILE_READONLY;
             return DosSetPathInfo(a.c_str(), FIL_STANDARD, &status, sizeof status, 0);
         },
         kRefused},
        {"DosOpen to write", open(kOpenExisting, kOverwriteMode), kRefused},
        {"DosOpen to cut", open(kReplaceExisting, kTruncateMode), kRefused},
        {"DosOpen to create",
         [this] {
             HFILE handle = 0;
             ULONG action = 0;
             return DosOpen(os2("b.txt").c_str(), &handle, &action, 0, FILE_NORMAL, kCreateNew, kOverwriteMode,
                            nullptr);
         },
         kRefused},
        {"DosOpen to read", open(kOpenExisting, kSearchMode), NO_ERROR},
    };
    // The cases share one set of files, which works because each must leave them as they were; a
    // case that did change something can make later ones fail too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(inDryRun(c.run), c.expected);
    }
}

}  // namespace
