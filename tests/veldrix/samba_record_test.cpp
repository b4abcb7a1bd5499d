// Samba's binary user.DOSATTRIB, which also holds the entry's creation time: VELDRIX and NUKO's
// /R change only its attribute word (and the word's valid flag), every other byte stays. And a
// read-only directory's other attributes changed by its owner without root's rights.
#include "platform/calls/internal.h"
#include "support/harness.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out += char(b);
    return out;
}

// Samba 4.17's record: empty text, version 5 twice, valid flags (attribute and creation time),
// the attribute word, the creation time.
std::string version5(int valid, int attributes) {
    return bytes(
        {0, 0, 5, 0, 5, 0, 0, 0, valid, 0, 0, 0, attributes, 0, 0, 0, 0x80, 0x3e, 0xd5, 0xde, 0xb1, 0x9d, 0xd9, 0x01});
}

// Samba 4.9 to 4.16: version 4, with an itime before the creation time.
std::string version4(int attributes) {
    return bytes({0, 0, 4, 0, 4, 0, 0, 0, 0x51, 0,    0,    0,    attributes, 0,    0,    0,
                  1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0x3e, 0xd5, 0xde, 0xb1,       0x9d, 0xd9, 0x01});
}

// Samba 3 and 4.0 to 4.8: the text, then version 3 with sizes and two times.
std::string version3(const std::string& text, int attributes) {
    std::string out = text + '\0';
    out.resize((out.size() + 1) / 2 * 2, '\0');
    out += bytes({3, 0});
    out.resize((out.size() + 3) / 4 * 4, '\0');
    out += bytes({3, 0});
    out.resize((out.size() + 3) / 4 * 4, '\0');
    out += bytes({0x11, 0, 0, 0, attributes, 0, 0, 0, 0, 0, 0, 0});  // valid, attributes, EA size
    out += bytes({9, 9, 9, 9, 9, 9, 9, 9, 8, 8, 8, 8, 8, 8, 8, 8});  // size, allocation
    out += bytes({0x80, 0x3e, 0xd5, 0xde, 0xb1, 0x9d, 0xd9, 0x01, 7, 7, 7, 7, 7, 7, 7, 7});
    return out;
}

std::string text(const char* hex) { return std::string(hex) + '\0'; }

// Samba 4.9 and later keep their binary form with only the attribute word changed; every other
// value (older Samba's text with its binary tail included) is written as the text form.
TEST(SambaRecord, OnlyTheAttributeWordChanges) {
    const struct {
        const char* what;
        std::string before;
        ULONG attributes;
        std::string after;
    } cases[] = {
        {"version 5", version5(0x11, 0x10), 0x04, version5(0x11, 0x14)},
        {"version 5, other bits kept", version5(0x11, 0x90), 0x23, version5(0x11, 0xb3)},
        {"version 5, word not valid", version5(0x10, 0x37), 0x02, version5(0x11, 0x02)},
        {"version 4", version4(0x30), 0x02, version4(0x12)},
        {"the text form", text("0x22"), 0x02, text("0x2")},
        {"the text alone", "0x22", 0x06, text("0x6")},
        {"older Samba", version3("0x20", 0x20), 0x22, text("0x22")},
        {"unknown version", bytes({0, 0, 9, 0, 9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}), 0x02, text("0x2")},
        {"cut short", version5(0x11, 0x10).substr(0, 14), 0x02, text("0x2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char out[lx::kDosAttribMax];
        EXPECT_EQ(std::string(out, lx::dosAttribValue(c.before.data(), c.before.size(), c.attributes, out)), c.after);
    }
}

std::string record(const std::string& path) {
    char value[256];
    const ssize_t n = ::lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    return n < 0 ? "<none>" : std::string(value, std::size_t(n));
}

void setRecord(const std::string& path, const std::string& value) {
    ASSERT_EQ(::lsetxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0) << path;
}

class SambaOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ::umask(022);
        support::makeDir(drive / "D");
        if (::lsetxattr((drive / "D").c_str(), "user.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "no user extended attributes on " << drive.path();
        ::lremovexattr((drive / "D").c_str(), "user.probe");
    }
    support::TempDir drive;
};

TEST_F(SambaOnDisk, VeldrixKeepsTheRecordsForm) {
    setRecord(drive / "D", version5(0x11, 0x10));
    EXPECT_EQ(support::runOnDrive(support::kVeldrix, drive, {"+S", "C:\\D"}).out, "");
    EXPECT_EQ(record(drive / "D"), version5(0x11, 0x14));
    EXPECT_EQ(support::runOnDrive(support::kVeldrix, drive, {"C:\\D"}).out, "   D S     C:\\D\n");
    // Read-only comes along in the word, the permission bits say it first.
    EXPECT_EQ(support::runOnDrive(support::kVeldrix, drive, {"+R", "-S", "+h", "C:\\D"}).out, "");
    EXPECT_EQ(record(drive / "D"), version5(0x11, 0x13));
    EXPECT_EQ(support::runOnDrive(support::kVeldrix, drive, {"C:\\D"}).out, "   D  HR   C:\\D\n");
}

// A file whose data has a second name keeps its mode and record under /R; one with a single
// name is read back from the trash, which keeps its attributes.
TEST_F(SambaOnDisk, ClearingReadOnlyBeforeDeletionKeepsTheRecordsForm) {
    support::writeFile(drive / "f.txt", "x");
    ASSERT_EQ(::link((drive / "f.txt").c_str(), (drive / "D/other.name").c_str()), 0);
    setRecord(drive / "f.txt", version4(0x21));
    ASSERT_EQ(::chmod((drive / "f.txt").c_str(), 0444), 0);
    EXPECT_EQ(support::runOnDrive(support::kNuko, drive, {"f.txt", "/R", "/N"}).out,
              "ERROR: cannot remove READ ONLY attribute of file f.txt\n");
    EXPECT_EQ(record(drive / "D/other.name"), version4(0x21));
    struct stat status {};
    ASSERT_EQ(::lstat((drive / "f.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);

    ASSERT_EQ(::unlink((drive / "D/other.name").c_str()), 0);
    support::RunOptions options;
    options.env = {{"DELDIR", "1"}, {"XDG_DATA_HOME", drive / "data"}};
    EXPECT_EQ(support::runOnDrive(support::kNuko, drive, {"f.txt", "/R", "/N"}, "", options).out,
              "f.txt\n1 files and 0 directories deleted\n");
    EXPECT_FALSE(support::exists(drive / "f.txt"));
    EXPECT_EQ(record(drive / "data/Trash/files/f.txt"), version4(0x20));
}

// Linux refuses user attributes on an entry without write permission even to its owner: the
// owner's write permission is given for the moment of the write and taken back.
TEST_F(SambaOnDisk, TheOwnerChangesAReadOnlyDirectory) {
    std::string why;
    const std::optional<unsigned> user = support::ordinaryUser(&why);
    if (!user) GTEST_SKIP() << why;
    ASSERT_EQ(::chown(drive.path().c_str(), *user, *user), 0);
    ASSERT_EQ(::chown((drive / "D").c_str(), *user, *user), 0);
    setRecord(drive / "D", version5(0x11, 0x10));
    ASSERT_EQ(::chmod((drive / "D").c_str(), 0555), 0);
    support::RunOptions options;
    options.asUser = user;
    const support::RunResult result = support::runOnDrive(support::kVeldrix, drive, {"+H", "C:\\D"}, "", options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(record(drive / "D"), version5(0x11, 0x13));
    struct stat st {};
    ASSERT_EQ(::stat((drive / "D").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    EXPECT_EQ(support::runOnDrive(support::kVeldrix, drive, {"C:\\D"}, "", options).out, "   D  HR   C:\\D\n");
}

// Someone else's read-only directory stays as it is, and the change is reported.
TEST_F(SambaOnDisk, AnotherUsersReadOnlyDirectoryIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give the directory to another user";
    std::string why;
    const std::optional<unsigned> user = support::ordinaryUser(&why);
    if (!user) GTEST_SKIP() << why;
    ASSERT_EQ(::chown(drive.path().c_str(), *user, *user), 0);
    ASSERT_EQ(::chown((drive / "D").c_str(), *user + 1, *user + 1), 0);
    setRecord(drive / "D", version5(0x11, 0x10));
    ASSERT_EQ(::chmod((drive / "D").c_str(), 0555), 0);
    support::RunOptions options;
    options.asUser = user;
    const support::RunResult result = support::runOnDrive(support::kVeldrix, drive, {"+H", "C:\\D"}, "", options);
    EXPECT_EQ(result.out, "Error: Cannot change attributes of directory C:\\D\n");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(record(drive / "D"), version5(0x11, 0x10));
    struct stat st {};
    ASSERT_EQ(::stat((drive / "D").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0555u);
}

// A record that cannot be read is never written over: what it holds besides the four bits
// (Samba's creation time, bits of its own) would be lost for a record made from a guess. The
// change is said to have failed, and the status is 1. Read refused by the test hook at the
// change, after the query read it; and for real, by a directory its owner may not read.
TEST_F(SambaOnDisk, ARecordThatCannotBeReadIsNotWrittenOver) {
    for (const char* error : {"EACCES", "EPERM", "EIO"}) {
        SCOPED_TRACE(error);
        setRecord(drive / "D", version5(0x11, 0x10));
        support::RunOptions options;
        options.env = {{"LX_TEST_FAIL_CALL", std::string("getxattr:1:") + error}};
        const support::RunResult result = support::runOnDrive(support::kVeldrix, drive, {"+S", "C:\\D"}, "", options);
        EXPECT_EQ(result.out, "Error: Cannot change attributes of directory C:\\D\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(record(drive / "D"), version5(0x11, 0x10));
    }
    std::string why;
    const std::optional<unsigned> user = support::ordinaryUser(&why);
    if (!user) GTEST_SKIP() << why;
    ASSERT_EQ(::chown(drive.path().c_str(), *user, *user), 0);
    ASSERT_EQ(::chown((drive / "D").c_str(), *user, *user), 0);
    ASSERT_EQ(::chmod((drive / "D").c_str(), 0333), 0);
    support::RunOptions options;
    options.asUser = user;
    const support::RunResult result = support::runOnDrive(support::kVeldrix, drive, {"+S", "C:\\D"}, "", options);
    EXPECT_EQ(result.out, "Error: Cannot change attributes of directory C:\\D\n");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(record(drive / "D"), version5(0x11, 0x10));
    ::chmod((drive / "D").c_str(), 0755);
}

}  // namespace
