// Every allocation failing in turn. A representative NUKO run (a small tree, /S /D /O with
// content, exclusion and date conditions, and an @ list) and a VELDRIX change are run on a
// terminal once for each DosAllocMem call they make, with that call failing. Each run ends
// cleanly (no sanitizer report, the terminal given back as it was, NUKO with the status of a run
// that ran out of memory, VELDRIX with 0 or that of a failed change), says
// "ERROR: not enough memory" where that is its message, and deletes or changes nothing that
// the run with enough memory would not have deleted or changed.
#include "support/harness.h"
#include "support/terminal_mode.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// What a run can do to an entry: delete it, change its data, its mode or its stored attributes.
struct EntryState {
    bool directory = false;
    mode_t mode = 0;
    std::string data;
    std::string dosattrib;
    bool operator==(const EntryState&) const = default;
};
using TreeState = std::map<std::string, EntryState>;  // relative path -> state

std::string dosattribOf(const std::string& path) {
    char value[256];
    const ssize_t size = ::lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    return size < 0 ? std::string("<none>") : std::string(value, std::size_t(size));
}

TreeState stateOf(const support::TempDir& drive) {
    TreeState state;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(drive.path())) {
        const std::string path = entry.path().string();
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue;
        EntryState e;
        e.directory = S_ISDIR(status.st_mode);
        e.mode = status.st_mode & 07777;
        if (!e.directory) e.data = support::readFile(path);
        e.dosattrib = dosattribOf(path);
        state[path.substr(drive.path().size() + 1)] = e;
    }
    return state;
}

// Every entry is as it was, or as the run with enough memory left it; nothing new appears.
void expectNoOtherChange(const TreeState& before, const TreeState& full, const TreeState& after) {
    for (const auto& [path, state] : after) EXPECT_TRUE(before.count(path) != 0) << path << " appeared";
    for (const auto& [path, original] : before) {
        const auto now = after.find(path);
        const auto expected = full.find(path);
        if (now == after.end()) {
            EXPECT_TRUE(expected == full.end()) << path << " deleted, which enough memory keeps";
        } else if (!(now->second == original)) {
            EXPECT_TRUE(expected != full.end() && now->second == expected->second)
                << path << " changed, which enough memory leaves as it was";
        }
    }
}

using support::freshTerminalMode;
using support::sameMode;

struct Outcome {
    std::string out;  // the terminal's line ends turned back into line feeds
    int status = -1;
    bool terminalRestored = false;
    unsigned long allocations = 0;
};

class AllocationSweep : public ::testing::Test {
protected:
    // Runs the program on a terminal, drive C: the temporary directory, the allocation `failing`
    // (0: none) failing.
    Outcome run(const std::string& program, const std::vector<std::string>& args, unsigned long failing) {
        const std::string countFile = counter.path() + "/count";
        fs::remove(countFile);
        support::RunOptions options;
        options.cwd = drive / "WORK";
        options.env = {{"OS2_DRIVES", "C=" + drive.path()},
                       {"LX_TEST_ALLOCATION_COUNT", countFile},
                       {"LX_TEST_FAIL_ALLOCATION", std::to_string(failing)}};
        support::Pty pty(program, args, options);
        Outcome outcome;
        outcome.status = pty.wait(60000);
        termios after{};
        ::tcgetattr(pty.masterFd(), &after);
        outcome.terminalRestored = sameMode(after, freshMode);
        const std::string& raw = pty.output();
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) outcome.out += raw[i];
        std::ifstream count(countFile);
        if (count) count >> outcome.allocations;
        return outcome;
    }

    const termios freshMode = freshTerminalMode();
    support::TempDir drive;
    support::TempDir counter;
};

constexpr const char* kNoMemory = "ERROR: not enough memory\n";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines a run with a failing allocation may print: those of the run with enough memory,
// its summary with smaller counts, and the messages of what could not be done.
void expectOnlyKnownLines(const std::string& out, const std::string& full) {
    const std::vector<std::string> known = linesOf(full);
    for (const std::string& line : linesOf(out)) {
        const bool fromFullRun = std::find(known.begin(), known.end(), line) != known.end();
        const bool summary =
            line.find(" files and ") != std::string::npos && line.find(" directories deleted") != std::string::npos;
        const bool failure = line.rfind("ERROR: failed to overwrite ", 0) == 0 ||
                             line.rfind("ERROR: cannot open input file ", 0) == 0 ||
                             line.rfind("ERROR: cannot search file ", 0) == 0;
        EXPECT_TRUE(fromFullRun || summary || failure) << "unexpected line: " << line;
    }
}

void makeTree(const support::TempDir& drive) {
    support::writeFile(drive / "WORK/tree/a.tmp", "the password is here");
    support::writeFile(drive / "WORK/tree/b.tmp", "nothing to find");
    support::writeFile(drive / "WORK/tree/keep.tmp", "a password, but excluded");
    support::writeFile(drive / "WORK/tree/a.txt", "password, other mask");
    support::writeFile(drive / "WORK/tree/sub/c.tmp", std::string(70000, 'p') + "password");
    support::writeFile(drive / "WORK/tree/sub/deeper/d.tmp", "password");
    support::writeFile(drive / "WORK/other/e.tmp", "password");
    support::writeFile(drive / "WORK/names.lst", "; what else goes\n  other\\*.tmp\n");
}

TEST_F(AllocationSweep, NukoEndsCleanlyAndDeletesNoMoreWhicheverAllocationFails) {
    const std::vector<std::string> args = {"tree\\*.tmp", "@names.lst",  "/S",        "/D", "/O",
                                           "/A:password", "/U:KEEP.TMP", "/T:GE2001", "/N"};
    makeTree(drive);
    const TreeState before = stateOf(drive);
    const Outcome full = run(support::kNuko, args, 0);
    ASSERT_EQ(full.out,
              "tree\\sub\\deeper\\d.tmp\n"
              "Directory tree\\sub\\deeper removed\n"
              "tree\\sub\\c.tmp\n"
              "Directory tree\\sub removed\n"
              "tree\\a.tmp\n"
              "other\\e.tmp\n"
              "Directory other removed\n"
              "4 files and 3 directories deleted\n");
    ASSERT_EQ(full.status, 0);
    ASSERT_TRUE(full.terminalRestored);
    const TreeState afterFull = stateOf(drive);
    ASSERT_GT(full.allocations, 3u) << "three option lists, the list file, the walk and the overwrite allocate";

    int noMemoryMessages = 0;
    for (unsigned long failing = 1; failing <= full.allocations; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " of " + std::to_string(full.allocations) + " fails");
        fs::remove_all(drive / "WORK");
        makeTree(drive);
        const Outcome outcome = run(support::kNuko, args, failing);
        // Whatever the block was for, the run did less than it set out to do.
        EXPECT_EQ(outcome.status, 1) << outcome.out;
        EXPECT_TRUE(outcome.terminalRestored);
        EXPECT_EQ(outcome.out.find("Sanitizer"), std::string::npos) << outcome.out;
        const TreeState after = stateOf(drive);
        if (outcome.out.find("not enough memory") != std::string::npos) {
            // No storage for an option list ends the run before anything is touched.
            EXPECT_EQ(outcome.out, kNoMemory);
            EXPECT_TRUE(after == before) << "a run refused for memory changed the tree";
            ++noMemoryMessages;
        } else {
            expectOnlyKnownLines(outcome.out, full.out);
        }
        expectNoOtherChange(before, afterFull, after);
    }
    EXPECT_EQ(noMemoryMessages, 3) << "one for each option list: /A:, /U: and /T:";
}

TEST_F(AllocationSweep, VeldrixEndsCleanlyAndChangesNoMoreWhicheverAllocationFails) {
    const std::vector<std::string> args = {"+h", "+A", "-r", "C:\\WORK\\D"};
    auto prepare = [this] {
        fs::remove_all(drive / "WORK");
        support::makeDir(drive / "WORK/D");
        ::chmod((drive / "WORK/D").c_str(), 0555);
    };
    prepare();
    const TreeState before = stateOf(drive);
    const Outcome full = run(support::kVeldrix, args, 0);
    ASSERT_EQ(full.out, "");
    ASSERT_EQ(full.status, 0);
    const TreeState afterFull = stateOf(drive);
    ASSERT_FALSE(afterFull == before) << "the change with enough memory changes the directory";
    ::chmod((drive / "WORK/D").c_str(), 0755);

    // VELDRIX asks the layer for no block of memory today (its few values live in the C++
    // library's own storage), so there may be nothing to fail; the sweep counts at run time,
    // so an allocation it comes to make is failed here the day it does.
    for (unsigned long failing = 1; failing <= full.allocations; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        prepare();
        const Outcome outcome = run(support::kVeldrix, args, failing);
        EXPECT_EQ(outcome.status, outcome.out.empty() ? 0 : 1) << outcome.out;
        EXPECT_TRUE(outcome.terminalRestored);
        EXPECT_TRUE(outcome.out.empty() || outcome.out.rfind("Error: Cannot change attributes", 0) == 0) << outcome.out;
        expectNoOtherChange(before, afterFull, stateOf(drive));
        ::chmod((drive / "WORK/D").c_str(), 0755);
    }
}

}  // namespace
