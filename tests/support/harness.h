// What the tests share: temporary directories mapped as drives, files made and read back, the
// real programs run on them with their whole output captured, and a pseudo-terminal for the
// keyboard.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

// The programs under test, from the build that runs the tests.
inline const char* const kNuko = NUKO_BINARY;
inline const char* const kVeldrix = VELDRIX_BINARY;

// A fresh directory under /tmp, removed with everything in it (read-only and immutable bits
// cleared first) when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const;  // path() + "/" + relative
private:
    std::string path_;
};

// Files. Parent directories are made as needed.
void writeFile(const std::string& path, std::string_view content);
std::string readFile(const std::string& path);
void makeDir(const std::string& path);
bool exists(const std::string& path);  // lstat: a dangling link exists

struct RunOptions {
    std::string cwd;  // working directory; empty = the test's own
    // Environment of the child: PATH, HOME and LANG of the test, LX_TEST_NO_STATUS_LINE=1 (no
    // status line on a terminal), then these (a pair with an empty value removes the name).
    // NUKO-DEFAULT-OPTIONS, OS2_DRIVES and TMP are never inherited from the test's environment.
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<std::string> input;  // standard input: these bytes through a pipe; none = /dev/null
    int timeoutMs = 60000;             // the child is killed after this
    // Directories that the child sees read-only: it runs in a private mount namespace (inside a
    // user namespace where needed) with each of them bind-mounted onto itself read-only. The
    // test's own view of them is unchanged. When the mounts cannot be made the child exits
    // with status 125 and the reason on standard error; check readOnlyMountsWork() first.
    std::vector<std::string> readOnlyMounts;
    // When set, the child runs as this user (and the group of the same number, no others);
    // see ordinaryUser().
    std::optional<unsigned> asUser;
};

struct RunResult {
    std::string out;  // standard output, whole
    std::string err;  // standard error, whole
    int status = -1;  // exit status; -1 when killed by a signal or timed out
};

RunResult run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// Whether RunOptions::readOnlyMounts works here; when not, *why (if given) says why, for
// GTEST_SKIP.
bool readOnlyMountsWork(std::string* why = nullptr);

// A user without root's rights to run the programs as: the test's own when it is not root;
// for root, user 65534 when every directory down to the programs lets others in. None (and
// *why, if given, says why, for GTEST_SKIP) when the programs cannot be run so.
std::optional<unsigned> ordinaryUser(std::string* why = nullptr);

// Runs a program with drive C: mapped to the temporary directory (OS2_DRIVES=C=<dir>, added to
// the front of options.env, so an OS2_DRIVES pair of the test's own replaces it) and its
// working directory at dir/<cwd> (the drive's root when cwd is empty).
RunResult runOnDrive(const std::string& program, const TempDir& drive, const std::vector<std::string>& args,
                     const std::string& cwd = "", RunOptions options = {});

// The calls a run of the test build made, as LX_TEST_CALL_COUNTS wrote them into `file`: each
// call's name and how many times it was made (none when the file is missing).
std::map<std::string, unsigned long> readCallCounts(const std::string& file);

// What a terminal shows for a program's text: each line feed after a carriage return.
std::string crlf(std::string_view text);

// What a terminal of `columns` columns shows at the end of the bytes a program wrote to it, row
// by row: a carriage return goes to the start of the row, a line feed to the next row, and a
// row that reaches the last column wraps at its next character. Trailing blanks are not seen
// and are dropped, and so are the empty rows at the end.
std::vector<std::string> screenRows(std::string_view bytes, std::size_t columns = 80);

// Every drawing of a status line in bytes a program wrote to a terminal: the text after a
// carriage return up to the next carriage return or line end, for each that holds `holding`.
std::vector<std::string> statusDrawings(const std::string& bytes, std::string_view holding);

// A program running on a pseudo-terminal as its standard input and output (standard input a
// pipe of options.input instead, when given; the terminal stays the controlling one).
class Pty {
public:
    Pty(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});
    ~Pty();  // kills the child if it still runs
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    void send(std::string_view keys);
    // Reads output until it contains `text` (counted from the start of the whole output);
    // false on timeout or end of output.
    bool waitFor(std::string_view text, int timeoutMs = 10000);
    // Waits for the child to end, reading the rest of its output. Exit status, -1 on timeout
    // or when a signal ended it.
    int wait(int timeoutMs = 30000);
    // The signal that ended the child, as the last wait() found it; 0 when none did.
    int endingSignal() const { return endingSignal_; }
    const std::string& output() const { return output_; }  // everything read so far
    int masterFd() const { return master_; }               // for tcgetattr on the terminal
    int pid() const { return pid_; }

private:
    bool pump(int timeoutMs);
    int master_ = -1;
    int pid_ = -1;
    int endingSignal_ = 0;
    std::string output_;
};

}  // namespace support
