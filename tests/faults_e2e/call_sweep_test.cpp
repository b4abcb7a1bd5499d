// Every system call failing in turn. Each scenario (a walk with each of the options that change
// what is done to a file, the Trash, an @ list, VELDRIX on Samba's record, and three runs on a
// terminal) is run once without a fault, counting the calls its program makes, and then once
// for every call and errno, with that one call failing (LX_TEST_FAIL_CALL). Every run must end
// cleanly, leave everything outside the selection as it was, leave each selected entry as it
// was or as the run without a fault left it (in a trash with its info file, under DELDIR, or
// deleted for good where the fault told the layer that its file system has no usable trash),
// print only success lines that are true, and say any fault that changed the outcome with an
// error line and the failure status; an interrupted call (EINTR) is made again, so that the
// run is the one without a fault; a terminal is given back as it was, or the failure said.
#include "platform_io/private_mount.h"
#include "support/harness.h"
#include "support/terminal_mode.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// What a run can do to an entry.
struct EntryState {
    bool directory = false;
    mode_t mode = 0;
    std::string data;
    long long mtime = 0;                       // files only: a directory's changes with its entries
    std::map<std::string, std::string> attrs;  // user.* attributes, DOSATTRIB included
    bool operator==(const EntryState&) const = default;
};
using TreeState = std::map<std::string, EntryState>;  // path below the drive -> state

std::map<std::string, std::string> userAttributes(const std::string& path) {
    std::map<std::string, std::string> attrs;
    char names[4096];
    const ssize_t size = ::llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; size > 0 && at < size; at += ssize_t(std::strlen(names + at)) + 1) {
        const std::string name = names + at;
        if (!name.starts_with("user.")) continue;
        char value[4096];
        const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
        attrs[name] = length < 0 ? "<unreadable>" : std::string(value, std::size_t(length));
    }
    return attrs;
}

bool isTrashPath(const std::string& relative) {
    return relative == "data" || relative.starts_with("data/") || relative.find(".Trash") != std::string::npos;
}

// The drive's tree without the trash, which is looked at on its own.
TreeState stateOf(const std::string& top) {
    TreeState state;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        const std::string relative = path.substr(top.size() + 1);
        if (isTrashPath(relative)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue;
        EntryState e;
        e.directory = S_ISDIR(status.st_mode);
        e.mode = status.st_mode & 07777;
        if (!e.directory) {
            e.data = support::readFile(path);
            e.mtime = status.st_mtim.tv_sec;
        }
        e.attrs = userAttributes(path);
        state[relative] = e;
    }
    return state;
}

// The trashes a run may fill: their files (by path, with their contents) and their info files.
struct TrashState {
    std::map<std::string, std::string> files;
    std::set<std::string> infos;
    bool operator==(const TrashState&) const = default;
};

TrashState trashesAt(const std::vector<std::string>& trashes) {
    TrashState state;
    for (const std::string& trash : trashes) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(trash + "/files", error))
            state.files[entry.path()] = support::readFile(entry.path());
        for (const auto& entry : fs::directory_iterator(trash + "/info", error)) state.infos.insert(entry.path());
    }
    return state;
}

// TRASH/files/NAME and TRASH/info/NAME.trashinfo belong together.
std::string infoOf(const fs::path& file) {
    return (file.parent_path().parent_path() / "info" / file.filename()).string() + ".trashinfo";
}

std::string fileOf(const fs::path& info) {
    const std::string name = info.filename();
    return info.parent_path().parent_path() / "files" / name.substr(0, name.size() - 10);
}

// A call of the run without a fault that named an entry, in the order they were made.
struct TracedCall {
    std::string call;
    unsigned long nth = 0;
    std::string path;
};

std::vector<TracedCall> traceIn(const std::string& file) {
    std::vector<TracedCall> trace;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        TracedCall traced;
        if (fields >> traced.call >> traced.nth && fields.get() == ' ') std::getline(fields, traced.path);
        trace.push_back(traced);
    }
    return trace;
}

using support::freshTerminalMode;
using support::sameMode;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string kStart = "Start deletion ([Y]es [N]o) -> ";
const std::string kFourWay = "[A]bort) -> ";
const std::string kNotRestored = "ERROR: cannot give the terminal back its settings; \"stty sane\" restores them\n";

// True when the text held `part`, which is then taken out.
bool removeText(std::string& text, const std::string& part) {
    const std::size_t at = text.find(part);
    if (at == std::string::npos) return false;
    text.erase(at, part.size());
    return true;
}

// A key to send once the program's output shows the prompt it answers.
struct Answer {
    std::string prompt;
    std::string key;
};

enum class Trash { None, Home, TopDirectory };

struct Scenario {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<Answer> answers;         // on a terminal when there are any
    bool changesBeforeDeleting = false;  // /O, /O+, /0, /R: a file may be changed, then kept, with an error
    Trash trash = Trash::None;
    const char* failurePrefix = "ERROR:";
    // What a deleted file's data must show, seen through a descriptor the test holds open: cut
    // to length 0 (/0), or its stamps put back to 1980 (/O+), unless an error was said.
    enum class Before { Nothing, Truncated, Stamped1980 } before = Before::Nothing;
};

// One run and what it left.
struct Outcome {
    std::map<std::string, struct stat> held;  // files held open through the run, as they ended
    std::string out;
    std::string err;
    int status = -1;
    bool terminalRestored = true;
    TreeState tree;
    TrashState trash;
    std::map<std::string, unsigned long> calls;  // of the run without a fault
    std::vector<TracedCall> trace;               // of the run without a fault
};

std::string version4Record() {
    const unsigned char bytes[] = {0, 0, 4, 0, 4, 0, 0, 0, 0x51, 0,    0,    0,    0x20, 0,    0,    0,
                                   1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0x3e, 0xd5, 0xde, 0xb1, 0x9d, 0xd9, 0x01};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void setAttr(const std::string& path, const char* name, const std::string& value) {
    ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0);
}

// The tree every NUKO scenario starts from, at `top` (the working directory's parent is the
// drive's root). Every file's contents are its own, so that a file found in the trash can be
// told.
void makeTree(const std::string& work, const Scenario& scenario) {
    support::writeFile(work + "/tree/a.txt", "alpha password");
    support::writeFile(work + "/tree/b.dat", "beta password");
    support::writeFile(work + "/tree/sub/c.txt", "gamma password");
    support::writeFile(work + "/tree/sub/keep.txt", "kept password");
    support::writeFile(work + "/tree/sub/deep/d.txt", "delta");
    support::writeFile(work + "/outside.txt", "outside password");
    support::writeFile(work + "/names.lst", "tree\\a.txt\ntree\\sub\\*.txt\n");
    support::makeDir(work + "/D");
    setAttr(work + "/tree/a.txt", "user.DOSATTRIB", version4Record());
    setAttr(work + "/tree/sub/c.txt", "user.COMMENT", "a comment");
    setAttr(work + "/tree/sub/deep/d.txt", "user.OTHER", "x");
    setAttr(work + "/D", "user.DOSATTRIB", version4Record());
    // Fixed stamps, so that every run starts from the very same tree.
    for (const char* file : {"/tree/a.txt", "/tree/b.dat", "/tree/sub/c.txt", "/tree/sub/keep.txt",
                             "/tree/sub/deep/d.txt", "/outside.txt", "/names.lst"}) {
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, (work + file).c_str(), old, 0);
    }
    if (std::find(scenario.args.begin(), scenario.args.end(), "/R") != scenario.args.end()) {
        for (const char* file : {"/tree/a.txt", "/tree/sub/c.txt"}) ::chmod((work + file).c_str(), 0444);
    }
    ::chmod((work + "/D").c_str(), 0555);
}

class CallSweep {
public:
    CallSweep(const Scenario& scenario, std::string root, std::string work)
        : scenario_(scenario), root_(std::move(root)), work_(std::move(work)) {}

    // The problems found, one a line; empty when every run passed.
    std::string sweep(unsigned long& faultedRuns) {
        const Outcome reference = run("");
        trace_ = reference.trace;
        if (reference.status < 0 || reference.status == 2) return "the run without a fault failed:\n" + reference.out;
        if (reference.out.find(scenario_.failurePrefix) != std::string::npos)
            return "the run without a fault printed an error:\n" + reference.out;
        std::string problems;
        int shown = 0;
        for (const auto& [call, count] : reference.calls) {
            for (unsigned long nth = 1; nth <= count; ++nth) {
                for (const char* error : {"EIO", "ENOSPC", "EACCES", "EPERM", "EROFS", "EINTR"}) {
                    // The library's directory stream says nothing of a signal.
                    if (std::string(error) == "EINTR" &&
                        (call == "readdir" || call == "opendir" || call == "fdopendir" || call == "fstat"))
                        continue;
                    const std::string fault = call + ":" + std::to_string(nth) + ":" + error;
                    const Outcome outcome = run(fault);
                    ++faultedRuns;
                    const std::string found = check(reference, outcome, error, lostForWantOfATrash(call, nth, error));
                    if (found.empty()) continue;
                    if (++shown <= 12) problems += fault + ": " + found + "\n--- output:\n" + outcome.out + "---\n";
                }
            }
        }
        if (shown > 12) problems += std::to_string(shown - 12) + " more faulted runs with problems\n";
        return problems;
    }

private:
    // Everything a run may have left (temporary names and trash entries included) goes.
    void prepare() {
        ::chmod((work_ + "/D").c_str(), 0755);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(work_, error)) fs::remove_all(entry.path());
        fs::remove_all(root_ + "/data");
        fs::remove_all(topTrash());
        makeTree(work_, scenario_);
        support::makeDir(root_ + "/data");
    }

    // The trash at the top directory of the tree's file system: it takes the files where the
    // home trash lies on another file system, or cannot be used.
    std::string topTrash() const {
        return (scenario_.trash == Trash::Home ? root_ : work_) + "/.Trash-" + std::to_string(::geteuid());
    }

    std::vector<std::string> trashes() const {
        if (scenario_.trash == Trash::None) return {};
        return {root_ + "/data/Trash", topTrash()};
    }

    // A fault that says that the file system has no usable trash: the top directory's trash, or
    // its files/ or info/, cannot be made or opened on a read-only file system or for want of
    // permission, or an info file cannot be made on a read-only one. The file in hand is then
    // deleted for good, as without DELDIR (on a file system that is really read-only that
    // deletion fails too, and is said). The selected file that may be lost so, or "".
    std::string lostForWantOfATrash(const std::string& call, unsigned long nth, const std::string& error) const {
        const auto at = std::find_if(trace_.begin(), trace_.end(), [&](const TracedCall& traced) {
            return traced.call == call && traced.nth == nth;
        });
        if (at == trace_.end() || scenario_.trash == Trash::None) return "";
        const std::string top = topTrash();
        const bool trashDirectory = at->path == top || at->path == top + "/files" || at->path == top + "/info";
        const bool denied = error == "EROFS" || error == "EACCES" || error == "EPERM";
        bool infoFile = false;
        for (const std::string& trash : trashes()) infoFile = infoFile || at->path.starts_with(trash + "/info/");
        if (!(trashDirectory && denied) && !(infoFile && call == "openat" && error == "EROFS")) return "";
        // The file in hand: the last selected file that a call before this one named.
        for (auto before = std::make_reverse_iterator(at); before != trace_.rend(); ++before) {
            if (!before->path.starts_with(root_ + "/")) continue;
            const auto was = initial_.find(before->path.substr(root_.size() + 1));
            if (was != initial_.end() && !was->second.directory) return was->first;
        }
        return "";
    }

    Outcome run(const std::string& fault) {
        prepare();
        const std::string countFile = counts_.path() + "/calls";
        const std::string traceFile = counts_.path() + "/trace";
        fs::remove(countFile);
        fs::remove(traceFile);
        support::RunOptions options;
        options.cwd = work_;
        options.timeoutMs = 20000;
        options.env = {{"OS2_DRIVES", "C=" + root_},
                       {"HOME", root_ + "/home"},
                       {"XDG_DATA_HOME", root_ + "/data"},
                       {"LX_TEST_CALL_COUNTS", fault.empty() ? countFile : ""},
                       {"LX_TEST_CALL_TRACE", fault.empty() ? traceFile : ""},
                       {"LX_TEST_FAIL_CALL", fault}};
        for (const auto& pair : scenario_.env) options.env.push_back(pair);
        Outcome outcome;
        std::map<std::string, int> held;
        if (scenario_.before != Scenario::Before::Nothing) {
            for (const auto& [path, state] : initial_)
                if (!state.directory) held[path] = ::open((root_ + "/" + path).c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (scenario_.answers.empty()) {
            const support::RunResult result = support::run(scenario_.program, scenario_.args, options);
            outcome.out = result.out;
            outcome.err = result.err;
            outcome.status = result.status;
        } else {
            support::Pty pty(scenario_.program, scenario_.args, options);
            for (const Answer& answer : scenario_.answers) {
                if (!pty.waitFor(answer.prompt, 20000)) break;
                pty.send(answer.key);
            }
            outcome.status = pty.wait(20000);
            termios after{};
            ::tcgetattr(pty.masterFd(), &after);
            outcome.terminalRestored = sameMode(after, freshMode_);
            const std::string& raw = pty.output();
            for (std::size_t i = 0; i < raw.size(); ++i)
                if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) outcome.out += raw[i];
        }
        outcome.tree = stateOf(root_);
        for (const auto& [path, fd] : held) {
            if (fd < 0) continue;
            ::fstat(fd, &outcome.held[path]);
            ::close(fd);
        }
        outcome.trash = trashesAt(trashes());
        std::ifstream counts(countFile);
        std::string call;
        unsigned long count = 0;
        while (counts >> call >> count)
            if (count > 0) outcome.calls[call] = count;
        if (fault.empty()) outcome.trace = traceIn(traceFile);
        return outcome;
    }

    // The tree's path of a name the program printed (relative to the working directory).
    std::string pathOfLine(std::string line) const {
        std::replace(line.begin(), line.end(), '\\', '/');
        return work_.substr(root_.size() + 1) + "/" + line;
    }

    // `lostForGood`: the one selected file that the fault may have made this run delete for good.
    std::string check(const Outcome& reference, const Outcome& faulted, const std::string& error,
                      const std::string& lostForGood) const {
        const bool interrupted = error == "EINTR";
        // A restore of the terminal that fails is said on standard error, after everything else.
        Outcome outcome = faulted;
        const bool restoreSaid = removeText(outcome.out, kNotRestored) || removeText(outcome.err, kNotRestored);
        if (outcome.status < 0) return "no clean end (signal or hang)";
        for (const std::string* text : {&outcome.err, &outcome.out}) {
            if (text->find("Sanitizer") != std::string::npos || text->find("runtime error") != std::string::npos)
                return "sanitizer report: " + *text;
        }
        if (outcome.status == 2) return "status 2 for a run that was not refused";
        const bool errorSaid = outcome.out.find(scenario_.failurePrefix) != std::string::npos;
        if (!outcome.terminalRestored && !restoreSaid) return "terminal left changed, and nothing said";
        if (interrupted) {
            if (outcome.out != reference.out || outcome.tree != reference.tree || outcome.status != reference.status)
                return "an interrupted call was not made again: the run differs from the one without a fault";
            return "";
        }
        // A terminal whose read fails has ended, as one that hung up: its question is left
        // unanswered (No at the start, Abort at a file or directory), which is not a fault.
        const bool keysEnded = outcome.out.find(kStart + "\n") != std::string::npos ||
                               outcome.out.find(kFourWay + "\n") != std::string::npos;
        if (outcome.status == 1 && !errorSaid && !keysEnded) return "status 1 without an error line";
        std::string problem = checkEntries(reference, outcome, errorSaid);
        if (problem.empty() && !errorSaid) problem = checkPreparation(reference, outcome);
        if (problem.empty()) problem = checkLines(reference, outcome);
        std::size_t lost = 0;
        if (problem.empty()) problem = checkTrash(reference, outcome, lostForGood, lost);
        if (!problem.empty()) return problem;
        const bool changed = outcome.tree != reference.tree || outcome.out != reference.out ||
                             outcome.trash.files.size() + lost != reference.trash.files.size();
        if (changed && !(errorSaid && outcome.status == 1) && !keysEnded)
            return "the outcome changed, and no error was said with status 1 (status " +
                   std::to_string(outcome.status) + ")";
        return "";
    }

    // Each entry as it was, or as the run without a fault left it; a selected file changed on
    // the way to its deletion and then kept only with an error said.
    std::string checkEntries(const Outcome& reference, const Outcome& outcome, bool errorSaid) const {
        const TreeState& before = initial_;
        for (const auto& [path, state] : outcome.tree) {
            const auto was = before.find(path);
            const auto full = reference.tree.find(path);
            if (was == before.end()) {
                if (full != reference.tree.end()) continue;
                // A file left under a temporary name is named where the error is said.
                const std::string name = path.substr(path.rfind('/') + 1);
                bool named = false;
                for (const std::string& line : linesOf(outcome.out))
                    named =
                        named || (line.starts_with(scenario_.failurePrefix) && line.find(name) != std::string::npos);
                if (!named) return path + " appeared, and no error line names it";
                continue;
            }
            if (state == was->second || (full != reference.tree.end() && state == full->second)) continue;
            const bool selected = full == reference.tree.end() || !(full->second == was->second);
            if (!selected) return path + " changed, which is outside the selection";
            if (!(scenario_.changesBeforeDeleting && errorSaid) && !state.directory)
                return path + " changed and kept, which the run without a fault does not do";
        }
        return "";
    }

    // A file deleted without an error was prepared as asked: what the options do to its data
    // before the deletion is seen through the descriptor held open on it.
    std::string checkPreparation(const Outcome& reference, const Outcome& outcome) const {
        for (const auto& [path, status] : outcome.held) {
            if (reference.tree.count(path) != 0 || outcome.tree.count(path) != 0) continue;
            if (scenario_.before == Scenario::Before::Truncated && status.st_size != 0)
                return path + " deleted with its data, not cut to length 0, and nothing said";
            if (scenario_.before == Scenario::Before::Stamped1980 && status.st_mtim.tv_sec > 315964800)
                return path + " deleted without its stamps put back to 1980, and nothing said";
        }
        return "";
    }

    // Every success line true, and the summary the sum of them.
    std::string checkLines(const Outcome& reference, const Outcome& outcome) const {
        const std::vector<std::string> known = linesOf(reference.out);
        long files = 0;
        long directories = 0;
        const bool eaMode = std::find(scenario_.args.begin(), scenario_.args.end(), "/EA") != scenario_.args.end();
        for (const std::string& line : linesOf(outcome.out)) {
            long summaryFiles = -1;
            long summaryDirectories = -1;
            if (std::sscanf(line.c_str(), "%ld files and %ld directories deleted", &summaryFiles,
                            &summaryDirectories) == 2 ||
                std::sscanf(line.c_str(), "Extended attributes of %ld files deleted, %ld directories deleted",
                            &summaryFiles, &summaryDirectories) == 2) {
                if (summaryFiles != files || summaryDirectories != directories) return "a summary that is not true";
                continue;
            }
            if (std::find(known.begin(), known.end(), line) == known.end()) continue;
            if (line.starts_with("Directory ") && line.ends_with(" removed")) {
                ++directories;
                if (outcome.tree.count(pathOfLine(line.substr(10, line.size() - 18))) != 0)
                    return "\"" + line + "\", but it is still there";
                continue;
            }
            const std::string path = pathOfLine(line);
            if (initial_.count(path) == 0 || initial_.at(path).directory) continue;
            ++files;
            const auto now = outcome.tree.find(path);
            if (eaMode) {
                const auto full = reference.tree.find(path);
                if (now == outcome.tree.end() || full == reference.tree.end() || !(now->second == full->second))
                    return "\"" + line + "\", but its attributes are not as the run without a fault leaves them";
            } else if (now != outcome.tree.end()) {
                return "\"" + line + "\" printed as deleted, but it is still there";
            }
        }
        return "";
    }

    // Under DELDIR every selected file that is gone is in a trash, with its info file, and no
    // trash holds anything without one; only the file `lostForGood` may be gone for good
    // (`lost` counts it).
    std::string checkTrash(const Outcome& reference, const Outcome& outcome, const std::string& lostForGood,
                           std::size_t& lost) const {
        if (scenario_.trash == Trash::None) return "";
        for (const auto& [file, data] : outcome.trash.files)
            if (outcome.trash.infos.count(infoOf(file)) == 0) return "trash entry " + file + " without its info";
        for (const std::string& info : outcome.trash.infos)
            if (outcome.trash.files.count(fileOf(info)) == 0) return "orphan info file " + info;
        std::multiset<std::string> kept;
        for (const auto& [file, data] : outcome.trash.files) kept.insert(data);
        for (const auto& [path, state] : initial_) {
            if (state.directory || reference.tree.count(path) != 0 || outcome.tree.count(path) != 0) continue;
            if (kept.count(state.data) != 0) continue;
            if (path != lostForGood) return path + " is in neither its directory nor the trash";
            ++lost;
        }
        return "";
    }

public:
    void setInitial() {
        prepare();
        initial_ = stateOf(root_);
    }

private:
    const Scenario& scenario_;
    std::string root_;
    std::string work_;
    TreeState initial_;
    std::vector<TracedCall> trace_;
    support::TempDir counts_;
    const termios freshMode_ = freshTerminalMode();
};

void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

const Scenario kScenarios[] = {
    {"Walk", support::kNuko, {"tree\\*.txt", "/S", "/D", "/N"}, {}, {}},
    {"Content", support::kNuko, {"tree\\*.txt", "/S", "/A:password", "/N"}, {}, {}},
    {"Exclusion", support::kNuko, {"tree\\*.txt", "/S", "/U:KEEP.TXT", "/N"}, {}, {}},
    {"Overwrite", support::kNuko, {"tree\\*.txt", "/S", "/O", "/N"}, {}, {}, true},
    {"RenameMove",
     support::kNuko,
     {"tree\\*.txt", "/S", "/O+", "/N"},
     {},
     {},
     true,
     Trash::None,
     "ERROR:",
     Scenario::Before::Stamped1980},
    {"Truncate",
     support::kNuko,
     {"tree\\*.txt", "/S", "/0", "/N"},
     {},
     {},
     true,
     Trash::None,
     "ERROR:",
     Scenario::Before::Truncated},
    {"ReadOnly", support::kNuko, {"tree\\*.txt", "/S", "/R", "/N"}, {}, {}, true},
    {"ExtendedAttributes", support::kNuko, {"tree\\*.txt", "/S", "/EA", "/N"}, {}, {}},
    {"HomeTrash", support::kNuko, {"tree\\*.txt", "/S", "/D", "/N"}, {{"DELDIR", "1"}}, {}, false, Trash::Home},
    {"TopDirectoryTrash",
     support::kNuko,
     {"tree\\*.txt", "/S", "/D", "/N"},
     {{"DELDIR", "1"}},
     {},
     false,
     Trash::TopDirectory},
    {"List", support::kNuko, {"@names.lst", "/N"}, {}, {}},
    {"VeldrixSambaRecord", support::kVeldrix, {"+H", "C:\\WORK\\D"}, {}, {}, false, Trash::None, "Error:"},
    {"TerminalStart", support::kNuko, {"tree\\*.txt", "/S", "/D"}, {}, {{kStart, "y"}}},
    {"TerminalFilePrompt", support::kNuko, {"tree\\*.txt", "/S", "/P", "/N"}, {}, {{kFourWay, "l"}}},
    {"TerminalDirectoryPrompt", support::kNuko, {"tree", "/S", "/D", "/Q", "/N"}, {}, {{kFourWay, "l"}}},
};

class CallSweepOf : public ::testing::TestWithParam<Scenario> {};

// Under DELDIR the tree lies on a file system mounted for the test alone, so that the trash at
// its top directory is the test's own: the drive's root with the home trash on the same file
// system, or the working directory on one of its own, whose files the home trash never takes.
TEST_P(CallSweepOf, EveryFaultIsSaidAndNothingElseIsLost) {
    const Scenario& scenario = GetParam();
    support::TempDir root;
    const std::string work = root / "WORK";
    support::makeDir(work);
    const auto sweepAll = [&] {
        support::makeDir(work);
        CallSweep sweep(scenario, root.path(), work);
        sweep.setInitial();
        unsigned long faultedRuns = 0;
        const std::string problems = sweep.sweep(faultedRuns);
        return std::to_string(faultedRuns) + "\n" + problems;
    };
    std::string report;
    if (scenario.trash == Trash::None) {
        report = sweepAll();
    } else {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system for the trash's top directory needs root";
        report = inPrivateMount(scenario.trash == Trash::Home ? root.path() : work, "tmpfs", nullptr, sweepAll);
        if (report.starts_with("skip: ")) GTEST_SKIP() << report;
    }
    const std::string runs = report.substr(0, report.find('\n'));
    std::printf("%s: %s faulted runs\n", scenario.name, runs.c_str());
    RecordProperty("faulted_runs", runs);
    EXPECT_NE(runs, "0");
    EXPECT_EQ(report.substr(report.find('\n') + 1), "");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CallSweepOf, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
