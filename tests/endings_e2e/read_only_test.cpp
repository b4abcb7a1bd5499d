// /R clears a file's read-only bit for its deletion; when the deletion then fails, the bit goes
// back on, and user.DOSATTRIB is as it was. An immutable directory refuses every unlink in it,
// as a directory on a failing disk would.
#include "support/harness.h"
#include "support/xattrs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using support::TempDir;

// The directory immutable for the guard's life (chattr +i, then -i whatever the test did);
// made() false where that cannot be (not root, a file system without the flag).
class Immutable {
public:
    explicit Immutable(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return;
        int on = flags_ | FS_IMMUTABLE_FL;
        made_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &on) == 0;
    }
    ~Immutable() {
        if (made_) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        if (fd_ >= 0) ::close(fd_);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool made() const { return made_; }

private:
    int fd_ = -1;
    int flags_ = 0;
    bool made_ = false;
};

mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

struct Case {
    std::vector<std::string> args;
    std::string out;
};

TEST(ReadOnlyLent, IsPutBackWhenTheDeletionFails) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a directory immutable needs root (CAP_LINUX_IMMUTABLE)";
    const std::string denied = "ERROR: access denied d\\a.txt\n";
    const std::vector<Case> cases = {
        {{"d\\a.txt", "/R", "/N"}, denied},
        {{"d\\a.txt", "/R", "/N", "/O"}, denied},
        {{"d\\a.txt", "/R", "/N", "/0"}, denied},
        {{"d\\*", "/R", "/N", "/S"}, denied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TempDir drive;
        support::writeFile(drive / "d/a.txt", "a");
        support::setEa(drive / "d/a.txt", "DOSATTRIB", std::string("0x23", 5));
        ::chmod((drive / "d/a.txt").c_str(), 0444);
        Immutable immutable(drive / "d");
        if (!immutable.made()) GTEST_SKIP() << "this file system keeps no immutable flag";
        const support::RunResult result = support::runOnDrive(support::kNuko, drive, c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(support::exists(drive / "d/a.txt"));
        EXPECT_EQ(modeOf(drive / "d/a.txt"), 0444u);
        EXPECT_EQ(support::eaValue(drive / "d/a.txt", "DOSATTRIB"), std::string("0x23", 5));
    }
}

// A file deleted after all keeps nothing, and one that was not read-only is not made so.
TEST(ReadOnlyLent, OnlyWhatWasLentGoesBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a directory immutable needs root (CAP_LINUX_IMMUTABLE)";
    TempDir drive;
    support::writeFile(drive / "d/w.txt", "w");
    ::chmod((drive / "d/w.txt").c_str(), 0644);
    support::writeFile(drive / "r.txt", "r");
    ::chmod((drive / "r.txt").c_str(), 0444);
    {
        Immutable immutable(drive / "d");
        if (!immutable.made()) GTEST_SKIP() << "this file system keeps no immutable flag";
        const support::RunResult result = support::runOnDrive(support::kNuko, drive, {"*", "/R", "/N", "/S"});
        EXPECT_EQ(result.out, "ERROR: access denied d\\w.txt\nr.txt\n1 files and 0 directories deleted\n");
    }
    EXPECT_EQ(modeOf(drive / "d/w.txt"), 0644u);
    EXPECT_FALSE(support::exists(drive / "r.txt"));
}

}  // namespace
