/*
 * Gives the wipe tests two directories that stand for drives C: and D:, and helpers that read I/O
 * counters and file stamps. The shared tree is built on first use and deleted after the last test,
 * while each test works in a numbered directory of its own on C:. SetUp makes that directory, maps
 * the drives and sets the start values; onDisk and os2 then name the same file for the system and
 * for the code under test.
 */
#include "wipe_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace wipetest {

namespace {

struct Drives {
    // Declared before c and d, whose initializers need it.
    support::TempDir root;
    std::string c;
    std::string d;
    Drives() : c(root / "c"), d(root / "d") {
        support::makeDir(c);
        support::makeDir(d);
        ::unsetenv("TMP");
        // Nobody types into an in-process test: the abort key must never find a key waiting.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::close(null);
    }
};

// Deleting the instance does not clear the pointer, so nothing may call this once DrivesCleanup
// has run.
Drives& drives() {
    static Drives* instance = new Drives;  // lives as long as the test program
    return *instance;
}

// Removes the shared tree when the test program ends.
class DrivesCleanup : public ::testing::Environment {
public:
    void TearDown() override { delete &drives(); }
};
// GoogleTest takes ownership of the environment and runs its TearDown after all tests.
[[maybe_unused]] ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new DrivesCleanup);

int testNumber = 0;

}  // namespace

const std::string& driveC() { return drives().c; }
const std::string& driveD() { return drives().d; }

// The kernel counts over the whole life of the process, so a caller takes one reading before the
// work and one after, and subtracts.
IoCounters ioCounters() {
    IoCounters counters;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen("/proc/self/io", "r"), std::fclose);
    if (!file) return counters;
    char key[64];
    long long value = 0;
    // The width 63 leaves room for the terminator, and the newline in the format skips the line
    // end so that the next key starts at its first letter.
    while (std::fscanf(file.get(), "%63[^:]: %lld\n", key, &value) == 2) {
        if (std::strcmp(key, "wchar") == 0) counters.wchar = value;
        if (std::strcmp(key, "syscw") == 0) counters.syscw = value;
        if (std::strcmp(key, "write_bytes") == 0) counters.writeBytes = value;
    }
    return counters;
}

// Writes out what the test itself put in the file, so that those pages are no longer dirty when an
// overwrite is measured.
void syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    ::fsync(fd);
    ::close(fd);
}

// The text depends on the time zone, so expected stamps should come from here too, not from a
// fixed string.
std::string localStamp(long long seconds) {
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
    ::localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string mtimeOf(const std::string& path) {
    struct stat st {};
    // lstat describes a symbolic link itself, not its target. The word returned on failure cannot
    // equal any stamp.
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    return localStamp(st.st_mtime);
}

std::string atimeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    return localStamp(st.st_atime);
}

void WipeFiles::SetUp() {
    // Counting up before use makes the first test's directory T1, and no number comes twice in a
    // run.
    testDir_ = "T" + std::to_string(++testNumber);
    support::makeDir(driveC() + "/" + testDir_);
    mapping_.emplace("C=" + driveC() + ";D=" + driveD(), driveC());
    nuko::setStartValues(1);
    std::strcpy(nuko::target.drive, "C:");
}

void WipeFiles::TearDown() {
    ::unsetenv("TMP");
    nuko::setStartValues(1);
    mapping_.reset();
}

std::string WipeFiles::onDisk(const std::string& relative) const {
    return driveC() + "/" + testDir_ + (relative.empty() ? "" : "/" + relative);
}

// In the first test "sub/A.TXT" becomes C:\T1\sub\A.TXT; an empty argument gives C:\T1 without a
// trailing backslash.
std::string WipeFiles::os2(const std::string& relative) const {
    std::string path = "C:\\" + testDir_ + (relative.empty() ? "" : "\\" + relative);
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

void WipeFiles::setTmp(const std::string& os2Directory) {
    const std::string assignment = "TMP=" + os2Directory;
    ASSERT_EQ(LxPutEnv(assignment.c_str()), NO_ERROR);
}

}  // namespace wipetest
