// removeEas on real files with real extended attributes, through the layer in this process.
#include "nuko/ea/ea.h"
#include "platform/testhooks.h"
#include "support/harness.h"
#include "support/mapped_drive.h"
#include "support/xattrs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using nuko::settings;

// One directory is drive E: for the whole program, and every test works in a subdirectory of
// its own.
support::TempDir* driveRoot = nullptr;
support::MappedDrives* driveMapping = nullptr;

class DriveE : public testing::Environment {
public:
    void SetUp() override {
        driveRoot = new support::TempDir;
        driveMapping = new support::MappedDrives("E=" + driveRoot->path());
    }
    void TearDown() override {
        delete driveMapping;
        driveMapping = nullptr;
        delete driveRoot;
        driveRoot = nullptr;
    }
};
testing::Environment* const driveE = testing::AddGlobalTestEnvironment(new DriveE);

using support::eaValue;
using support::setEa;
using support::userEas;

class RemoveEas : public testing::Test {
protected:
    void SetUp() override {
        nuko::releaseOptionLists();
        nuko::setStartValues(1);
        dirName_ = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(dirName_.begin(), dirName_.end(), '/', '_');
        support::makeDir(*driveRoot / dirName_);
    }
    void TearDown() override {
        LxTestFailAllocation(0);
        nuko::releaseOptionLists();
    }

    // A file with the given EAs; returns its Linux path.
    std::string fileWith(const std::string& name, const std::vector<std::string>& eas) {
        const std::string path = *driveRoot / (dirName_ + "/" + name);
        support::writeFile(path, "contents");
        for (const std::string& ea : eas) setEa(path, ea);
        return path;
    }
    std::string os2(const std::string& name) const { return "E:\\" + dirName_ + "\\" + name; }

    void select(const std::vector<std::string>& names) {
        for (const std::string& name : names) ASSERT_EQ(nuko::addEaName(name.c_str()), nuko::EaNameParse::Stored);
    }

    std::string dirName_;
};

TEST_F(RemoveEas, AllSelectedRemovesEveryEaAndLeavesTheData) {
    const std::string path = fileWith("A.TXT", {"one", ".SUBJECT", "Three"});
    nuko::selectAllEas();
    EXPECT_EQ(nuko::removeEas(os2("a.txt").c_str()), 3);
    EXPECT_EQ(userEas(path), std::vector<std::string>{});
    EXPECT_EQ(support::readFile(path), "contents");
}

TEST_F(RemoveEas, NamedSelection) {
    struct Case {
        std::vector<std::string> selected;
        std::vector<std::string> present;
        int removed;
        std::vector<std::string> remaining;
    };
    const std::vector<Case> cases = {
        {{".SUBJECT"}, {".subject", "keep"}, 1, {"keep"}},
        {{"foo"}, {"Foo", "FOO", "bar"}, 2, {"bar"}},
        {{"A", "B"}, {"A", "other"}, 1, {"other"}},
        {{".TYPE"}, {"other"}, 0, {"other"}},
        {{".TYPE"}, {}, 0, {}},
    };
    int row = 0;
    for (const Case& c : cases) {
        nuko::releaseOptionLists();
        nuko::setStartValues(1);
        select(c.selected);
        const std::string name = "F" + std::to_string(++row);
        const std::string path = fileWith(name, c.present);
        EXPECT_EQ(nuko::removeEas(os2(name).c_str()), c.removed) << "row " << row;
        EXPECT_EQ(userEas(path), c.remaining) << "row " << row;
    }
}

TEST_F(RemoveEas, FileWithoutSelectedEaIsNeverOpened) {
    // A directory cannot be opened as a file, so only a call that never opens it succeeds.
    const std::string dir = *driveRoot / (dirName_ + "/SUB");
    support::makeDir(dir);
    setEa(dir, "other");
    select({".TYPE"});
    EXPECT_EQ(nuko::removeEas(os2("SUB").c_str()), 0);
    select({"OTHER"});
    EXPECT_EQ(nuko::removeEas(os2("SUB").c_str()), -1);
    EXPECT_EQ(userEas(dir), std::vector<std::string>{"other"});
}

TEST_F(RemoveEas, MoreThanSixteenSelectedEasAreAllRemoved) {
    std::vector<std::string> eas;
    for (int i = 0; i < 40; ++i) eas.push_back("EA" + std::to_string(i));
    const std::string path = fileWith("MANY", eas);
    nuko::selectAllEas();
    EXPECT_EQ(nuko::removeEas(os2("MANY").c_str()), 40);
    EXPECT_EQ(userEas(path), std::vector<std::string>{});
}

TEST_F(RemoveEas, LongestNameIsMatchedAndRemoved) {
    // "user." and 250 characters fill the 255 bytes that Linux allows for a name.
    const std::string name = std::string(249, 'x') + "n";
    const std::string path = fileWith("LONG", {name, "short"});
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    select({upper + std::string(20, 'Q')});  // cut at 255: no longer equal
    EXPECT_EQ(nuko::removeEas(os2("LONG").c_str()), 0);
    select({upper});
    EXPECT_EQ(nuko::removeEas(os2("LONG").c_str()), 1);
    EXPECT_EQ(userEas(path), std::vector<std::string>{"short"});
}

TEST_F(RemoveEas, AttributeStoreIsNeverRemoved) {
    const std::string path = fileWith("HIDDEN", {"one", "two"});
    ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", "0x2", 4, 0), 0);
    select({"DOSATTRIB", "dosattrib"});
    EXPECT_EQ(nuko::removeEas(os2("HIDDEN").c_str()), 0);
    nuko::selectAllEas();
    EXPECT_EQ(nuko::removeEas(os2("HIDDEN").c_str()), 2);
    EXPECT_EQ(userEas(path), std::vector<std::string>{"DOSATTRIB"});
    EXPECT_EQ(eaValue(path, "DOSATTRIB"), std::string("0x2", 4));
}

// A read-only file cannot be opened for writing; its EAs go through a handle that only reads,
// where the file system lets this user change them, and its read-only attribute stays.
TEST_F(RemoveEas, ReadOnlyFileKeepsItsAttribute) {
    const std::string path = fileWith("RO", {"one", "two"});
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    nuko::selectAllEas();
    if (geteuid() == 0) {
        EXPECT_EQ(nuko::removeEas(os2("RO").c_str()), 2);
        EXPECT_EQ(userEas(path), std::vector<std::string>{});
    } else {
        EXPECT_EQ(nuko::removeEas(os2("RO").c_str()), -1);
        EXPECT_EQ(userEas(path), (std::vector<std::string>{"one", "two"}));
    }
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
}

TEST_F(RemoveEas, FileThatIsGoneFails) {
    nuko::selectAllEas();
    EXPECT_EQ(nuko::removeEas(os2("GONE").c_str()), -1);
}

TEST_F(RemoveEas, AllocationFailureLeavesTheRestInPlace) {
    // With 17 selected EAs the calls allocate the enumeration buffer and the name table (4 KiB
    // each), its second step (8 KiB), then one list block per EA removed (16 bytes for a name
    // of three letters, which every one here has).
    struct Case {
        ULONG bytes;
        ULONG nth;
        size_t remaining;
    };
    const std::vector<Case> cases = {{4096, 1, 17}, {4096, 2, 17}, {8192, 1, 17},
                                     {16, 1, 17},   {16, 2, 16},   {16, 4, 14}};
    std::vector<std::string> eas;
    for (int i = 0; i < 17; ++i) eas.push_back("E" + std::to_string(10 + i));
    nuko::selectAllEas();
    for (const Case& c : cases) {
        const std::string name = "N" + std::to_string(c.bytes) + "_" + std::to_string(c.nth);
        const std::string path = fileWith(name, eas);
        LxTestFailAllocation(c.bytes, c.nth);
        EXPECT_EQ(nuko::removeEas(os2(name).c_str()), -1) << "allocation " << c.bytes << " #" << c.nth;
        EXPECT_EQ(userEas(path).size(), c.remaining) << "allocation " << c.bytes << " #" << c.nth;
        LxTestFailAllocation(0);
        EXPECT_EQ(nuko::removeEas(os2(name).c_str()), int(c.remaining));
        EXPECT_EQ(userEas(path).size(), 0u);
    }
}

}  // namespace
