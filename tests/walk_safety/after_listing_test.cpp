// After the listing: the later steps on a selected file (its move to a temporary name, the
// stamp reset, the cut to length 0, the move into the trash, the change of its mode) each meet
// its name exchanged for another entry of the same directory: another owner's file, a
// directory, a link, or a second name of a file elsewhere. The layer's step hook makes each
// exchange at exactly its moment, in this process. Nothing but the selected file may change,
// nothing else may land in the trash, and the run says what it left alone.
#include "walk_safety.h"

#include "nuko/run/run.h"
#include "platform/testhooks.h"
#include "support/mapped_drive.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr long long kOld = 978307200;  // 2001-01-01 UTC

// The entries beside the selected file att/a.txt that an exchange may put in its place.
const char* const kOthers[] = {"keep.dat", "rootdir", "ln.dat", "hl.dat"};

void setOld(const std::string& path) {
    const timespec times[2] = {{kOld, 0}, {kOld, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// att/ holds the selected a.txt, another file, a directory, a link to safe/linked and a second
// name of safe/victim (mode 0600, with an EA).
void makeTree(const support::TempDir& drive) {
    support::writeFile(drive / "att/a.txt", "selected");
    support::writeFile(drive / "att/keep.dat", "another file");
    support::writeFile(drive / "att/rootdir/inner", "inside the directory");
    support::writeFile(drive / "safe/victim", "data with two names");
    support::setEa(drive / "safe/victim", "keep", "1");
    ASSERT_EQ(::chmod((drive / "safe/victim").c_str(), 0600), 0);
    ASSERT_EQ(::link((drive / "safe/victim").c_str(), (drive / "att/hl.dat").c_str()), 0);
    support::writeFile(drive / "safe/linked", "behind the link");
    ASSERT_EQ(::symlink("../safe/linked", (drive / "att/ln.dat").c_str()), 0);
    for (const char* name : {"att/keep.dat", "att/rootdir/inner", "safe/victim", "safe/linked", "att/ln.dat"})
        setOld(drive / name);
}

// Everything on the drive but the selected file (known by its inode, whatever its name) and
// the trash's own directories, by what it is rather than where it is, since an exchange moves
// names: each file's contents, mode, last write, EAs and link count, each directory's mode,
// each link's target.
std::multiset<std::string> others(const support::TempDir& drive, ino_t selected) {
    std::multiset<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(drive.path())) {
        const std::string path = item.path().string();
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0);
        if (st.st_ino == selected || path.find("/data") != std::string::npos) continue;
        std::string line = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode)) {
            line += " " + std::to_string(st.st_nlink) + " " + std::to_string(st.st_mtime) + " [" +
                    support::readFile(path) + "]";
            for (const std::string& ea : support::userEas(path)) line += " " + ea + "=" + support::eaValue(path, ea);
        } else if (S_ISLNK(st.st_mode)) {
            line += " -> " + fs::read_symlink(item.path()).string();
        }
        found.insert(line);
    }
    return found;
}

// The exchange the hook makes once, at the `nth` moment of `step` for a name matching
// `trigger`: the entry under that name and att/`with` change places, or, with `with` empty,
// the entry is renamed away within its directory.
struct Exchange {
    LxStep step;
    std::string trigger;
    int nth = 1;
    std::string with;
    bool done = false;
};

void exchangeOnce(LxStep step, const char* directory, const char* name, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    if (exchange.done || step != exchange.step || ::fnmatch(exchange.trigger.c_str(), name, 0) != 0) return;
    if (--exchange.nth > 0) return;
    exchange.done = true;
    const std::string here = std::string(directory) + "/" + name;
    if (exchange.with.empty()) {
        ASSERT_EQ(::rename(here.c_str(), (here + ".away").c_str()), 0) << here;
        return;
    }
    const std::string there = std::string(directory) + "/" + exchange.with;
    ASSERT_EQ(::renameat2(AT_FDCWD, here.c_str(), AT_FDCWD, there.c_str(), RENAME_EXCHANGE), 0) << here;
}

struct Row {
    const char* what;
    std::vector<std::string> options;
    LxStep step;
    const char* trigger;
    int nth;
    std::string out;  // all the run prints
    std::function<void(const support::TempDir&)> prepare = nullptr;
    bool trash = false;
};

using walk_safety::namesIn;
using walk_safety::runNuko;

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

void readOnly(const support::TempDir& drive) { ASSERT_EQ(::chmod((drive / "att/a.txt").c_str(), 0444), 0); }

const char kLeftAlone[] = "ERROR: access denied C:\\att\\a.txt\n";

TEST(AfterTheListing, AnEntryExchangedAtEachStepIsLeftAlone) {
    const Row rows[] = {
        {"/O+: the temporary name just given", {"/O+"}, LX_STEP_RENAMED, "*.tmp", 1, kLeftAlone},
        {"/O-: the temporary name just given", {"/O-"}, LX_STEP_RENAMED, "*.tmp", 1, kLeftAlone},
        {"/O+ /0: the temporary name as its stamps are reset", {"/O+", "/0"}, LX_STEP_CHECKED, "*.tmp", 1, kLeftAlone},
        {"/R: the file as its read-only bit is cleared", {"/R"}, LX_STEP_CHECKED, "a.txt", 1, kLeftAlone, readOnly},
        {"/R /O-: the file as its read-only bit is cleared",
         {"/R", "/O-"},
         LX_STEP_CHECKED,
         "a.txt",
         1,
         kLeftAlone,
         readOnly},
        {"DELDIR: the file as it goes into the trash", {}, LX_STEP_CHECKED, "a.txt", 1, kLeftAlone, nullptr, true},
    };
    for (const Row& row : rows) {
        for (const char* other : kOthers) {
            SCOPED_TRACE(std::string(row.what) + ", exchanged with " + other);
            support::TempDir drive;
            const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
            makeTree(drive);
            if (row.prepare) row.prepare(drive);
            if (row.trash) {
                ::setenv("DELDIR", "1", 1);
                ::setenv("XDG_DATA_HOME", (drive / "data").c_str(), 1);
            }
            const ino_t selected = inodeOf(drive / "att/a.txt");
            const auto before = others(drive, selected);
            std::vector<std::string> args = {"C:\\att\\*.txt"};
            args.insert(args.end(), row.options.begin(), row.options.end());

            Exchange exchange{row.step, row.trigger, row.nth, other};
            LxTestAtStep(exchangeOnce, &exchange);
            const std::string out = runNuko(args);
            LxTestAtStep(nullptr, nullptr);
            ::unsetenv("DELDIR");
            ::unsetenv("XDG_DATA_HOME");

            EXPECT_TRUE(exchange.done);
            EXPECT_EQ(out, row.out);
            EXPECT_EQ(others(drive, selected), before);
            for (const char* kept : {"data/Trash/files", "data/Trash/info"})
                EXPECT_TRUE(!fs::exists(drive / kept) || fs::is_empty(drive / kept)) << kept;
        }
    }
}

// A temporary name that someone takes the moment it is found free is never replaced: the move
// takes the next name.
TEST(AfterTheListing, ATemporaryNameTakenAsItIsFoundFreeIsNotReplaced) {
    support::TempDir drive;
    const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
    support::writeFile(drive / "att/a.txt", "selected");
    struct Squat {
        std::string taken;
    } squat;
    LxTestAtStep(
        [](LxStep step, const char* directory, const char* name, void* context) {
            auto& squat = *static_cast<Squat*>(context);
            if (step != LX_STEP_FREE || !squat.taken.empty() || ::fnmatch("*.tmp", name, 0) != 0) return;
            squat.taken = std::string(directory) + "/" + name;
            support::writeFile(squat.taken, "taken first");
        },
        &squat);
    const std::string out = runNuko({"C:\\att\\a.txt", "/O+"});
    LxTestAtStep(nullptr, nullptr);
    EXPECT_EQ(out, "C:\\att\\a.txt\n1 files and 0 directories deleted\n");
    ASSERT_FALSE(squat.taken.empty());
    EXPECT_EQ(support::readFile(squat.taken), "taken first");
    EXPECT_EQ(namesIn(drive / "att"), std::vector<std::string>{fs::path(squat.taken).filename()});
}

// A listed name that vanishes is gone: another spelling of it beside it is another file.
TEST(AfterTheListing, AVanishedNameIsNotTakenForAnotherSpelling) {
    const Row rows[] = {
        {"/R /O /0",
         {"/R", "/O", "/0"},
         LX_STEP_CHECKED,
         "a.txt",
         1,
         "ERROR: failed to overwrite C:\\att\\a.txt\nERROR: cannot delete C:\\att\\a.txt\n"},
        {"/R /0", {"/R", "/0"}, LX_STEP_CHECKED, "a.txt", 1, "ERROR: cannot delete C:\\att\\a.txt\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        support::TempDir drive;
        const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
        makeTree(drive);
        readOnly(drive);
        support::writeFile(drive / "att/A.TXT", "another spelling, another file");
        setOld(drive / "att/A.TXT");
        const ino_t selected = inodeOf(drive / "att/a.txt");
        const auto before = others(drive, selected);
        std::vector<std::string> args = {"C:\\att\\a.txt"};
        args.insert(args.end(), row.options.begin(), row.options.end());

        Exchange exchange{row.step, row.trigger, row.nth, ""};
        LxTestAtStep(exchangeOnce, &exchange);
        const std::string out = runNuko(args);
        LxTestAtStep(nullptr, nullptr);

        EXPECT_TRUE(exchange.done);
        EXPECT_EQ(out, row.out);
        EXPECT_EQ(others(drive, selected), before);
        EXPECT_EQ(support::readFile(drive / "att/a.txt.away"), "selected");
    }
}

// A file whose data has a name outside the selection shares its mode and EAs with that name:
// /R and /EA leave it, each with its failure message.
TEST(AfterTheListing, AFileWithASecondNameKeepsItsModeAndEas) {
    const struct {
        std::vector<std::string> options;
        mode_t mode;
        const char* out;
    } rows[] = {
        {{"/R"}, 0400, "ERROR: cannot remove READ ONLY attribute of file C:\\att\\a.txt\n"},
        {{"/EA"}, 0600, "ERROR: cannot delete extended attribute(s) of file C:\\att\\a.txt\n"},
        {{"/EA:KEEP"}, 0600, "ERROR: cannot delete extended attribute(s) of file C:\\att\\a.txt\n"},
        {{"/R", "/EA"}, 0400, "ERROR: cannot delete extended attribute(s) of file C:\\att\\a.txt\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options.back());
        support::TempDir drive;
        const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
        const std::string secret = drive / "safe/root-only/secret";
        support::writeFile(secret, "root's secret");
        support::setEa(secret, "KEEP", "1");
        ASSERT_EQ(::chmod(secret.c_str(), row.mode), 0);
        ASSERT_EQ(::chmod((drive / "safe/root-only").c_str(), 0700), 0);
        support::makeDir(drive / "att");
        ASSERT_EQ(::link(secret.c_str(), (drive / "att/a.txt").c_str()), 0);

        std::vector<std::string> args = {"C:\\att\\a.txt"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        EXPECT_EQ(runNuko(args), row.out);
        struct stat st {};
        ASSERT_EQ(::lstat(secret.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        EXPECT_EQ(st.st_nlink, 2u);
        EXPECT_EQ(support::userEas(secret), std::vector<std::string>{"KEEP"});
    }
}

// The file searched ahead of its turn on another thread is exchanged for another entry of its
// directory (att/keep.dat) as soon as the search lists the next file: after it was opened for
// its search, before its turn. At its turn every change to its name is refused, as for a name
// exchanged meanwhile: the entry now under the name was never searched and stays, and so does
// the file that was searched, under its new name.
struct AheadExchange {
    std::string first;  // the first file listed
    bool done = false;
};

void exchangeFirstWhenNextListed(const char* directory, const char* name, void* context) {
    auto& exchange = *static_cast<AheadExchange*>(context);
    if (exchange.done || ::fnmatch("*.bin", name, 0) != 0) return;
    if (exchange.first.empty()) exchange.first = name;
    if (exchange.first == name) return;
    exchange.done = true;
    const std::string here = std::string(directory) + "/" + exchange.first;
    const std::string there = std::string(directory) + "/keep.dat";
    ASSERT_EQ(::renameat2(AT_FDCWD, here.c_str(), AT_FDCWD, there.c_str(), RENAME_EXCHANGE), 0) << here;
}

void allReadOnly(const support::TempDir& drive) {
    for (int i = 1; i <= 6; ++i) ASSERT_EQ(::chmod((drive / ("att/f" + std::to_string(i) + ".bin")).c_str(), 0444), 0);
}

TEST(AfterTheListing, ParallelSearchAheadAFileExchangedBeforeItsTurnIsLeftAlone) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        const char* said;  // before the file's name
        std::function<void(const support::TempDir&)> prepare = nullptr;
        bool trash = false;
    } rows[] = {
        {"deleted", {}, "ERROR: access denied "},
        {"/R: its read-only bit cleared", {"/R"}, "ERROR: cannot remove READ ONLY attribute of file ", allReadOnly},
        {"/O+: overwritten, then moved to a temporary name", {"/O+"}, "ERROR: failed to overwrite "},
        {"/0: cut", {"/0"}, "ERROR: access denied "},
        {"DELDIR: moved into the trash", {}, "ERROR: access denied ", nullptr, true},
    };
    // Large enough to be searched ahead.
    const std::string searched = std::string(100000, '-') + "secret";
    ::setenv("NUKO_THREADS", "8", 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        support::TempDir drive;
        const support::MappedDrives onDrive("C=" + drive.path(), drive.path());
        for (int i = 1; i <= 6; ++i) support::writeFile(drive / ("att/f" + std::to_string(i) + ".bin"), searched);
        support::writeFile(drive / "att/keep.dat", "never searched");
        if (row.prepare) row.prepare(drive);
        if (row.trash) {
            ::setenv("DELDIR", "1", 1);
            ::setenv("XDG_DATA_HOME", (drive / "data").c_str(), 1);
        }
        std::vector<std::string> args = {"C:\\att\\*.bin", "/A:secret"};
        args.insert(args.end(), row.options.begin(), row.options.end());

        AheadExchange exchange;
        LxTestAfterListing(exchangeFirstWhenNextListed, &exchange);
        const std::string out = runNuko(args);
        LxTestAfterListing(nullptr, nullptr);
        ::unsetenv("DELDIR");
        ::unsetenv("XDG_DATA_HOME");

        ASSERT_TRUE(exchange.done);
        // Its turn comes first, as it was listed first; the other five go. A failed overwrite
        // is said, and then the deletion that it is followed by.
        const std::string name = std::string("C:\\att\\") + exchange.first + "\n";
        std::string refused = row.said + name;
        if (row.options == std::vector<std::string>{"/O+"}) refused += "ERROR: access denied " + name;
        EXPECT_EQ(out.substr(0, refused.size()), refused) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(refused.begin(), refused.end(), '\n') + 6)
            << out;
        EXPECT_NE(out.find("5 files and 0 directories deleted\n"), std::string::npos) << out;
        std::vector<std::string> left = namesIn(drive / "att");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{exchange.first, "keep.dat"}));
        EXPECT_EQ(support::readFile(drive / ("att/" + exchange.first)), "never searched");
        EXPECT_EQ(support::readFile(drive / "att/keep.dat"), searched);
        // Only the other five, when they go into the trash.
        const std::vector<std::string> trashed = namesIn(drive / "data/Trash/files");
        EXPECT_EQ(trashed.size(), row.trash ? 5u : 0u);
        for (const std::string& file : trashed)
            EXPECT_EQ(support::readFile(drive / ("data/Trash/files/" + file)), searched);
    }
    ::unsetenv("NUKO_THREADS");
}

}  // namespace
