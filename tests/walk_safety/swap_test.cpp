// An entry of the tree swapped for a link to something outside the drive at the worst moment:
// after the search has listed it (or a status query has checked it) and before the program
// uses it. The layer's hook makes the swap at exactly that moment, in this process, so every
// case is deterministic. Whatever the options, nothing outside the drive may be deleted,
// overwritten, renamed, truncated, re-stamped or re-moded. An entry swapped for another real
// one of the same type (a directory renamed in, a file linked in) is no more the one checked.
#include "walk_safety.h"

#include "nuko/run/run.h"
#include "platform/testhooks.h"
#include "support/mapped_drive.h"
#include "veldrix/veldrix.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using walk_safety::Outside;

// The swap the hook makes once, when the entry named `trigger` has been listed or checked:
// `replace` (below the drive's root) moves aside and a link to `target` (below the outside
// directory) takes its name.
struct Swap {
    std::string trigger;
    std::string replace;
    std::string target;
    std::atomic<bool> done = false;  // the hook runs on every thread of the walk
};

void swapOnce(const char* /*directory*/, const char* name, void* context) {
    auto& swap = *static_cast<Swap*>(context);
    if (swap.trigger != name || swap.done.exchange(true)) return;
    ASSERT_EQ(::rename(swap.replace.c_str(), (swap.replace + ".old").c_str()), 0) << swap.replace;
    ASSERT_EQ(::symlink(swap.target.c_str(), swap.replace.c_str()), 0);
}

// Drive C: on a fresh directory, the process working there, and the outside tree beside it.
class Swapped : public ::testing::Test {
protected:
    support::TempDir root;
    support::MappedDrives mapping{"C=" + root.path(), root.path()};

    void TearDown() override { LxTestAfterListing(nullptr, nullptr); }
};

struct NukoRow {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> files;  // below the drive's root; a name ending in / is a directory
    const char* trigger;
    const char* replace;
    const char* target;
    std::function<void(const support::TempDir&)> prepare = nullptr;
};

void makeTree(const support::TempDir& root, const std::vector<std::string>& files) {
    for (const std::string& name : files) {
        if (name.back() == '/') {
            support::makeDir(root / name);
        } else {
            support::writeFile(root / name, "secret data of " + name);
        }
    }
}

// Deleted files go to a trash inside the drive: the move into it must not follow a swap either.
void keepInTrash(const support::TempDir& drive) {
    setenv("DELDIR", "1", 1);
    setenv("XDG_DATA_HOME", (drive / "data").c_str(), 1);
}

// The rows with the walk on `threads` threads.
void neverReachesOutside(const char* threads) {
    setenv("NUKO_THREADS", threads, 1);
    const std::vector<std::string> deep = {"t/sub/x.txt", "t/sub/big/y.txt", "t/z.txt"};
    const NukoRow rows[] = {
        {"/S /D: a subdirectory swapped once listed", {"nuko", "C:\\t", "/S", "/D"}, deep, "sub", "t/sub", "victim"},
        {"/S /D: a directory swapped while the walk is below it",
         {"nuko", "C:\\t", "/S", "/D"},
         deep,
         "big",
         "t/sub",
         "victim"},
        {"/S /D: a directory swapped as its own files are listed",
         {"nuko", "C:\\t", "/S", "/D"},
         deep,
         "y.txt",
         "t/sub/big",
         "victim"},
        {"/S /O: a directory swapped while the walk is below it",
         {"nuko", "C:\\t", "/S", "/O"},
         deep,
         "big",
         "t/sub",
         "victim"},
        {"/S /O+: a directory swapped while the walk is below it",
         {"nuko", "C:\\t", "/S", "/O+"},
         deep,
         "big",
         "t/sub",
         "victim"},
        {"/O: a file swapped once listed", {"nuko", "C:\\t", "/O"}, {"t/a.txt"}, "a.txt", "t/a.txt", "victim/a.txt"},
        {"/O+: a file swapped once listed", {"nuko", "C:\\t", "/O+"}, {"t/a.txt"}, "a.txt", "t/a.txt", "victim/a.txt"},
        {"/O-: a file swapped once listed", {"nuko", "C:\\t", "/O-"}, {"t/a.txt"}, "a.txt", "t/a.txt", "victim/a.txt"},
        {"/0: a file swapped once listed", {"nuko", "C:\\t", "/0"}, {"t/a.txt"}, "a.txt", "t/a.txt", "victim/a.txt"},
        {"/A: a file swapped once listed",
         {"nuko", "C:\\t", "/A:secret", "/0"},
         {"t/a.txt"},
         "a.txt",
         "t/a.txt",
         "victim/a.txt"},
        {"/EA: a file swapped once listed",
         {"nuko", "C:\\t", "/EA"},
         {"t/a.txt"},
         "a.txt",
         "t/a.txt",
         "victim/a.txt",
         [](const support::TempDir& r) { support::setEa(r / "t/a.txt", "X"); }},
        {"/EA: a file swapped once listed",
         {"nuko", "C:\\t", "/EA:KEEP"},
         {"t/a.txt"},
         "a.txt",
         "t/a.txt",
         "victim/a.txt",
         [](const support::TempDir& r) { support::setEa(r / "t/a.txt", "KEEP"); }},
        {"/R: a read-only setuid file swapped for a link to a program",
         {"nuko", "C:\\t", "/R"},
         {"t/a.txt"},
         "a.txt",
         "t/a.txt",
         "prog",
         [](const support::TempDir& r) { ASSERT_EQ(chmod((r / "t/a.txt").c_str(), 04555), 0); }},
        {"/R /EA: a read-only file swapped once listed",
         {"nuko", "C:\\t", "/R", "/EA"},
         {"t/a.txt"},
         "a.txt",
         "t/a.txt",
         "victim/ro.txt",
         [](const support::TempDir& r) {
             support::setEa(r / "t/a.txt", "X");
             ASSERT_EQ(chmod((r / "t/a.txt").c_str(), 0444), 0);
         }},
        {"DELDIR /S /D: a directory swapped as its own files are listed",
         {"nuko", "C:\\t", "/S", "/D"},
         {"t/sub/a.txt"},
         "a.txt",
         "t/sub",
         "victim",
         keepInTrash},
        {"DELDIR: a file swapped once listed",
         {"nuko", "C:\\t"},
         {"t/a.txt"},
         "a.txt",
         "t/a.txt",
         "victim/a.txt",
         keepInTrash},
        {"/S /D /Y: a read-only directory swapped once listed",
         {"nuko", "C:\\t", "/S", "/D", "/Y"},
         {"t/ro/"},
         "ro",
         "t/ro",
         "rovictim",
         [](const support::TempDir& r) { ASSERT_EQ(chmod((r / "t/ro").c_str(), 0555), 0); }},
        {"/S /D /Y: a read-only directory swapped as it is checked for removal",
         {"nuko", "C:\\t\\ro", "/S", "/D", "/Y"},
         {"t/ro/"},
         "ro",
         "t/ro",
         "rovictim",
         [](const support::TempDir& r) { ASSERT_EQ(chmod((r / "t/ro").c_str(), 0555), 0); }},
    };
    for (const NukoRow& row : rows) {
        SCOPED_TRACE(row.what);
        support::TempDir drive;
        const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
        Outside victims;
        makeTree(drive, row.files);
        if (row.prepare) row.prepare(drive);
        const auto before = victims.snapshot();
        std::vector<std::string> args = row.args;
        args.push_back("/N");
        Swap swap{row.trigger, drive / row.replace, victims.at(row.target)};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        LxTestAfterListing(swapOnce, &swap);
        nuko::runNuko(int(args.size()), argv.data());
        LxTestAfterListing(nullptr, nullptr);
        unsetenv("DELDIR");
        unsetenv("XDG_DATA_HOME");
        std::fflush(stdout);
        EXPECT_TRUE(swap.done);
        EXPECT_EQ(victims.snapshot(), before);
    }
    unsetenv("NUKO_THREADS");
}

TEST_F(Swapped, NukoNeverReachesOutsideTheTree) { neverReachesOutside("1"); }

// A subdirectory goes to another thread with its parent's descriptor, never by its path: every
// rule holds there as in the serial walk.
TEST_F(Swapped, ParallelNukoNeverReachesOutsideTheTree) { neverReachesOutside("8"); }

TEST_F(Swapped, VeldrixChangesOnlyTheDirectoryItChecked) {
    for (const char* change : {"+R", "-R", "+H", "-H", "+S", "+A", "-A"}) {
        SCOPED_TRACE(change);
        support::TempDir drive;
        const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
        Outside victims;
        support::makeDir(drive / "d");
        if (change[0] == '-') {
            // Written while the owner may still write the directory: only root may afterwards.
            ASSERT_EQ(setxattr((drive / "d").c_str(), "user.DOSATTRIB", "0x22", 5, 0), 0);
            ASSERT_EQ(chmod((drive / "d").c_str(), 0555), 0);
        }
        const auto before = victims.snapshot();
        Swap swap{"d", drive / "d", victims.at(change[0] == '-' ? "rovictim" : "victim")};
        std::string program = "veldrix", argument = change, directory = "C:\\d";
        char* argv[] = {program.data(), argument.data(), directory.data(), nullptr};
        LxTestAfterListing(swapOnce, &swap);
        testing::internal::CaptureStdout();
        veldrix::run(3, argv);
        const std::string out = testing::internal::GetCapturedStdout();
        LxTestAfterListing(nullptr, nullptr);
        EXPECT_TRUE(swap.done);
        EXPECT_EQ(out, "Error: Cannot change attributes of directory C:\\d\n");
        EXPECT_EQ(victims.snapshot(), before);
    }
}

// What a change could alter about one entry: its mode, size and contents, its change stamp
// (which moves with any mode, attribute or name change) and its user attributes.
std::string stateOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    if (S_ISREG(st.st_mode)) state += " [" + support::readFile(path) + "]";
    for (const std::string& ea : support::userEas(path)) state += " " + ea + "=" + support::eaValue(path, ea);
    return state;
}

// The swap of an entry for another real one of the same type, which its type alone never tells
// apart: `replace` moves aside and `other` takes its name, renamed or (a file) linked, as
// anyone may link a file of someone else's. `watched` is the entry put in, `before` its state
// just after the swap.
struct SameTypeSwap {
    std::string trigger;
    std::string replace;
    std::string other;
    bool byLink = false;
    bool done = false;
    std::string watched;
    std::string before;
};

void swapForAnotherOnce(const char* /*directory*/, const char* name, void* context) {
    auto& swap = *static_cast<SameTypeSwap*>(context);
    if (swap.done || swap.trigger != name) return;
    swap.done = true;
    ASSERT_EQ(::rename(swap.replace.c_str(), (swap.replace + ".old").c_str()), 0) << swap.replace;
    if (swap.byLink) {
        ASSERT_EQ(::link(swap.other.c_str(), swap.replace.c_str()), 0) << swap.other;
    } else {
        ASSERT_EQ(::rename(swap.other.c_str(), swap.replace.c_str()), 0) << swap.other;
    }
    swap.watched = swap.byLink ? swap.other : swap.replace;
    swap.before = stateOf(swap.watched);
}

TEST_F(Swapped, VeldrixChangesNoOtherDirectoryPutInItsPlace) {
    for (const char* change : {"+R", "-R", "+H", "-H", "+S", "+A", "-A"}) {
        SCOPED_TRACE(change);
        support::TempDir drive;
        const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
        for (const char* name : {"d", "other"}) {
            support::makeDir(drive / name);
            if (change[0] == '-') {
                ASSERT_EQ(setxattr((drive / name).c_str(), "user.DOSATTRIB", "0x22", 5, 0), 0);
                ASSERT_EQ(chmod((drive / name).c_str(), 0555), 0);
            }
        }
        SameTypeSwap swap{"d", drive / "d", drive / "other"};
        std::string program = "veldrix", argument = change, directory = "C:\\d";
        char* argv[] = {program.data(), argument.data(), directory.data(), nullptr};
        LxTestAfterListing(swapForAnotherOnce, &swap);
        testing::internal::CaptureStdout();
        veldrix::run(3, argv);
        const std::string out = testing::internal::GetCapturedStdout();
        LxTestAfterListing(nullptr, nullptr);
        ASSERT_TRUE(swap.done);
        EXPECT_EQ(out, "Error: Cannot change attributes of directory C:\\d\n");
        EXPECT_EQ(stateOf(swap.watched), swap.before);
    }
}

// A read-only file swapped, once listed, for a link to a read-only file outside the tree: /R
// would make that one writable before it deletes the name.
TEST_F(Swapped, NukoRChangesNoOtherFilePutInItsPlace) {
    support::TempDir drive;
    const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
    Outside victims;
    support::writeFile(drive / "t/a.txt", "read-only data");
    ASSERT_EQ(chmod((drive / "t/a.txt").c_str(), 0444), 0);
    SameTypeSwap swap{"a.txt", drive / "t/a.txt", victims.at("victim/ro.txt"), true};
    std::string program = "nuko", target = "C:\\t", readOnly = "/R", quiet = "/N";
    char* argv[] = {program.data(), target.data(), readOnly.data(), quiet.data(), nullptr};
    LxTestAfterListing(swapForAnotherOnce, &swap);
    testing::internal::CaptureStdout();
    nuko::runNuko(4, argv);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    LxTestAfterListing(nullptr, nullptr);
    ASSERT_TRUE(swap.done);
    EXPECT_EQ(out, "ERROR: access denied C:\\t\\a.txt\n");
    EXPECT_EQ(stateOf(swap.watched), swap.before);
}

// A directory whose removal waits for a subdirectory still walked, and is swapped meanwhile for
// another empty directory: the subdirectory's walk is held up at its file's listing long enough
// for the directory's own thread to go on without it (on eight threads its removal is then made
// by the thread that ends the subdirectory), and swaps it there. The directory removed is the one
// listed, never the newcomer. On eight threads the directory's own file went before the swap.
struct LateSwap {
    std::string trigger;
    std::string directory;
    std::atomic<bool> done = false;
};

void holdUpThenSwap(const char* /*directory*/, const char* name, void* context) {
    auto& swap = *static_cast<LateSwap*>(context);
    if (swap.trigger != name || swap.done.exchange(true)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::rename(swap.directory.c_str(), (swap.directory + ".old").c_str()), 0);
    ASSERT_EQ(::mkdir(swap.directory.c_str(), 0755), 0);
}

TEST_F(Swapped, ParallelRemovalLeftToTheLastSubdirectoryRemovesOnlyTheDirectoryListed) {
    const struct {
        const char* threads;
        const char* out;
    } rows[] = {
        {"1",
         "C:\\t\\sub\\big\\y.txt\nDirectory C:\\t\\sub\\big removed\nERROR: cannot search directory C:\\t\\sub\n"
         "C:\\t\\z.txt\n2 files and 1 directories deleted\n"},
        {"8",
         "C:\\t\\sub\\big\\y.txt\nDirectory C:\\t\\sub\\big removed\nC:\\t\\sub\\x.txt\n"
         "ERROR: cannot search directory C:\\t\\sub\nC:\\t\\z.txt\n3 files and 1 directories deleted\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.threads);
        support::TempDir drive;
        const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
        makeTree(drive, {"t/sub/x.txt", "t/sub/big/y.txt", "t/z.txt"});
        LateSwap swap{"y.txt", drive / "t/sub"};
        setenv("NUKO_THREADS", row.threads, 1);
        std::string program = "nuko", target = "C:\\t", recurse = "/S", remove = "/D", quiet = "/N";
        char* argv[] = {program.data(), target.data(), recurse.data(), remove.data(), quiet.data(), nullptr};
        LxTestAfterListing(holdUpThenSwap, &swap);
        testing::internal::CaptureStdout();
        nuko::runNuko(5, argv);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        LxTestAfterListing(nullptr, nullptr);
        unsetenv("NUKO_THREADS");
        ASSERT_TRUE(swap.done);
        EXPECT_EQ(out, row.out);
        EXPECT_TRUE(support::exists(drive / "t/sub"));
        EXPECT_TRUE(support::exists(drive / "t/sub.old"));
        EXPECT_FALSE(support::exists(drive / "t/sub.old/big"));
    }
}

}  // namespace
