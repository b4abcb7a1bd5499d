// EAs as user.NAME extended attributes: listed one at a time without user.DOSATTRIB or other
// name spaces, and removed through an FEA2LIST whose values are empty.
#include "file_fixture.h"
#include "private_mount.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lists, sets and removes extended attributes through the OS/2 calls and checks the outcome
// against the Linux attributes of the same file. Tests plant attributes with setEa, read them back
// through listEas, and send changes as a Fea2List through writeList. hasEa then looks at the file
// directly, so a wrong answer from the layer cannot hide itself. EaTest skips where the drive's
// file system refuses user attributes, while the last test mounts one that has none.
struct Listed {
    std::string name;
    unsigned cbName;
    unsigned cbValue;
};

// Works on a link itself, not on its target. The name is the full Linux one, prefix included.
void setEa(const std::string& path, const char* name, const std::string& value) {
    ASSERT_EQ(lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << name;
}

bool hasEa(const std::string& path, const char* name) { return lgetxattr(path.c_str(), name, nullptr, 0) >= 0; }

// Entry by entry as the EA removal asks: one DENA2 each, until the count is 0.
std::vector<Listed> listEas(const void* file, ULONG refType, APIRET& rc) {
    std::vector<Listed> listed;
    alignas(4) char buffer[4096];
    for (ULONG entry = 1;; ++entry) {
        // count is both request and answer, so it must be set back to 1 before each call. Past the
        // last entry the call succeeds with count 0, which is how the loop normally ends.
        ULONG count = 1;
        rc = DosEnumAttribute(refType, file, entry, buffer, sizeof buffer, &count, ENUMEA_LEVEL_NO_VALUE);
        if (rc != NO_ERROR || count != 1) return listed;
        const DENA2* dena = reinterpret_cast<const DENA2*>(buffer);
        listed.push_back({std::string(dena->szName), dena->cbName, dena->cbValue});
        EXPECT_EQ(dena->oNextEntryOffset, 0u);
        // Stops a listing that never reports its end.
        if (entry > 100) return listed;
    }
}

std::vector<Listed> listEas(const std::string& os2Path, APIRET& rc) {
    return listEas(os2Path.c_str(), ENUMEA_REFTYPE_PATH, rc);
}

bool operator==(const Listed& a, const Listed& b) {
    return a.name == b.name && a.cbName == b.cbName && a.cbValue == b.cbValue;
}

// A list of FEA2 entries built as the programs build them: each 4-byte aligned, names with
// their zero, values after.
class Fea2List {
public:
    Fea2List& add(const std::string& name, const std::string& value = "") {
        // Rounds up to a multiple of 4. After "beta" with no value the list is 4 + 8 + 4 + 1 = 17
        // bytes long, so the next entry starts at 20 and the link written into the first is 20 - 4
        // = 16.
        std::size_t start = (bytes_.size() + 3) / 4 * 4;
        if (!entries_.empty()) {
            ULONG next = ULONG(start - entries_.back());
            std::memcpy(&bytes_[entries_.back()], &next, sizeof next);
        }
        // Growing with zeros also fills the alignment gap. The new entry's own link stays 0,
        // marking it as the last until another add changes it.
        bytes_.resize(start + offsetof(FEA2, szName) + name.size() + 1 + value.size(), '\0');
        FEA2 header{};
        header.cbName = BYTE(name.size());
        header.cbValue = USHORT(value.size());
        std::memcpy(&bytes_[start], &header, offsetof(FEA2, szName));
        std::memcpy(&bytes_[start + offsetof(FEA2, szName)], name.c_str(), name.size() + 1);
        std::memcpy(&bytes_[start + offsetof(FEA2, szName) + name.size() + 1], value.data(), value.size());
        entries_.push_back(start);
        setSize(ULONG(bytes_.size()));
        return *this;
    }
    // Changes only the size the list claims, not its bytes, so a test can declare a list shorter
    // than it is.
    void setSize(ULONG size) { std::memcpy(bytes_.data(), &size, sizeof size); }
    // The pointer holds only until the next add, which may move the bytes.
    FEA2LIST* list() { return reinterpret_cast<FEA2LIST*>(bytes_.data()); }

private:
    std::string bytes_ = std::string(offsetof(FEA2LIST, list), '\0');
    std::vector<std::size_t> entries_;
};

// An empty value removes the attribute, any other sets it. If the file cannot be opened, oError is
// left untouched.
APIRET writeList(const std::string& os2Path, Fea2List& list, ULONG* oError = nullptr) {
    OpenFile file(os2Path, kOpenExisting, kEaMode);
    if (file.rc != NO_ERROR) return file.rc;
    EAOP2 eaop{nullptr, list.list(), 77};
    APIRET rc = DosSetFileInfo(file.handle, FIL_QUERYEASIZE, &eaop, 12);
    if (oError) *oError = eaop.oError;
    return rc;
}

class EaTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        path = drive / "file.txt";
        support::writeFile(path, "x");
        // Probes with a real attribute, since support depends on the file system under the drive;
        // the probe is removed again so that listings start empty.
        if (lsetxattr(path.c_str(), "user.probe", "1", 1, 0) != 0) GTEST_SKIP() << "no user xattrs here";
        lremovexattr(path.c_str(), "user.probe");
    }
    std::string path;
};

TEST_F(EaTest, ListingShowsUserEasOnlyWithoutTheirPrefix) {
    setEa(path, "user.beta", "xyz");
    // The explicit length of 5 keeps the closing zero as part of the value.
    setEa(path, "user.DOSATTRIB", std::string("0x22\0", 5));
    setEa(path, "user..SUBJECT", "hello world");
    setEa(path, "user.alpha", "");
    // Only a process with CAP_SYS_ADMIN may set a trusted. attribute.
    if (lsetxattr(path.c_str(), "trusted.secret", "s", 1, 0) != 0)
        GTEST_SKIP() << "trusted. attributes need CAP_SYS_ADMIN: " << std::strerror(errno);
    APIRET rc = 1;
    // The expected order is by name, not the order of setting. Only "user." is cut off, so
    // "user..SUBJECT" keeps its second period, and an empty value is still listed, with size 0.
    std::vector<Listed> expected = {{".SUBJECT", 8, 11}, {"alpha", 5, 0}, {"beta", 4, 3}};
    EXPECT_EQ(listEas(os2("file.txt"), rc), expected);
    EXPECT_EQ(rc, NO_ERROR);

    OpenFile file(os2("file.txt"), kOpenExisting, kSearchMode);
    ASSERT_EQ(file.rc, NO_ERROR);
    EXPECT_EQ(listEas(&file.handle, ENUMEA_REFTYPE_FHANDLE, rc), expected) << "by handle the same";
}

TEST_F(EaTest, ListingEdges) {
    APIRET rc = 1;
    EXPECT_TRUE(listEas(os2("file.txt"), rc).empty()) << "no EAs: count 0 at the first entry";
    EXPECT_EQ(rc, NO_ERROR);
    setEa(path, "user.DOSATTRIB", std::string("0x2\0", 4));
    EXPECT_TRUE(listEas(os2("file.txt"), rc).empty()) << "the attribute store alone is no EA";

    setEa(path, "user.one", "1");
    ASSERT_EQ(symlink("file.txt", (drive / "link").c_str()), 0);
    EXPECT_TRUE(listEas(os2("link"), rc).empty()) << "a link has its own, not its target's";
    EXPECT_EQ(rc, NO_ERROR);
    listEas(os2("gone.txt"), rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);

    alignas(4) char buffer[64];
    ULONG count = 1;
    // "one" needs 4 bytes with its zero: room for 3 must fail, and room for 4, tried next, must be
    // just enough.
    EXPECT_EQ(DosEnumAttribute(ENUMEA_REFTYPE_PATH, os2("file.txt").c_str(), 1, buffer, offsetof(DENA2, szName) + 3,
                               &count, ENUMEA_LEVEL_NO_VALUE),
              ERROR_BUFFER_OVERFLOW)
        << "no room for the name's zero";
    count = 1;
    EXPECT_EQ(DosEnumAttribute(ENUMEA_REFTYPE_PATH, os2("file.txt").c_str(), 1, buffer, offsetof(DENA2, szName) + 4,
                               &count, ENUMEA_LEVEL_NO_VALUE),
              NO_ERROR);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(reinterpret_cast<DENA2*>(buffer)->szName, "one");
}

TEST_F(EaTest, SeveralEntriesAtOnceAreChained) {
    setEa(path, "user.a", "1");
    setEa(path, "user.bb", "22");
    setEa(path, "user.ccc", "333");
    alignas(4) char buffer[256];
    ULONG count = 5;
    // Starts at entry 2 of three and asks for five, so only "bb" and "ccc" can come back and count
    // drops to 2.
    ASSERT_EQ(DosEnumAttribute(ENUMEA_REFTYPE_PATH, os2("file.txt").c_str(), 2, buffer, sizeof buffer, &count,
                               ENUMEA_LEVEL_NO_VALUE),
              NO_ERROR);
    ASSERT_EQ(count, 2u);
    const DENA2* first = reinterpret_cast<const DENA2*>(buffer);
    EXPECT_STREQ(first->szName, "bb");
    ASSERT_EQ(first->oNextEntryOffset % 4, 0u);
    const DENA2* second = reinterpret_cast<const DENA2*>(buffer + first->oNextEntryOffset);
    EXPECT_STREQ(second->szName, "ccc");
    EXPECT_EQ(second->cbValue, 3);
    EXPECT_EQ(second->oNextEntryOffset, 0u);
}

TEST_F(EaTest, AnEmptyValueRemovesAndRemovingAnAbsentOneSucceeds) {
    setEa(path, "user.alpha", "1");
    setEa(path, "user.beta", "2");
    setEa(path, "user.DOSATTRIB", std::string("0x2\0", 4));
    Fea2List alpha;
    alpha.add("alpha");
    EXPECT_EQ(writeList(os2("file.txt"), alpha), NO_ERROR);
    EXPECT_FALSE(hasEa(path, "user.alpha"));
    EXPECT_TRUE(hasEa(path, "user.beta"));
    EXPECT_TRUE(hasEa(path, "user.DOSATTRIB"));
    EXPECT_EQ(writeList(os2("file.txt"), alpha), NO_ERROR) << "already gone";

    Fea2List mixed;
    // One list may both remove and set: "beta" has no value, "gamma" has one.
    mixed.add("beta").add("gamma", "new");
    EXPECT_EQ(writeList(os2("file.txt"), mixed), NO_ERROR);
    EXPECT_FALSE(hasEa(path, "user.beta"));
    char value[8] = {};
    // The stored value is 3 bytes without a zero; the zeroed array supplies the end for the string
    // comparison.
    EXPECT_EQ(lgetxattr(path.c_str(), "user.gamma", value, sizeof value), 3);
    EXPECT_STREQ(value, "new");
}

TEST_F(EaTest, TheAttributeStoreAndBrokenListsAreRefusedWhole) {
    std::string stored("0x2\0", 4);
    setEa(path, "user.DOSATTRIB", stored);
    setEa(path, "user.keep", "1");
    ULONG oError = 0;
    Fea2List store;
    // The permitted entry comes first, so the refusal is met only at the second.
    store.add("keep").add("DOSATTRIB");
    EXPECT_EQ(writeList(os2("file.txt"), store, &oError), ERROR_ACCESS_DENIED);
    EXPECT_NE(oError, 0u) << "the offset of the entry that failed";
    EXPECT_TRUE(hasEa(path, "user.DOSATTRIB"));

    Fea2List cut;
    cut.add("keep").add("other");
    // The claimed size is 4 + 8 + 6 = 18. "keep" ends at 17, but its link leads to an entry at 20,
    // beyond the claimed end.
    cut.setSize(offsetof(FEA2LIST, list) + offsetof(FEA2, szName) + 6);
    EXPECT_EQ(writeList(os2("file.txt"), cut), 255u);
    EXPECT_TRUE(hasEa(path, "user.keep")) << "nothing of a broken list is written";

    Fea2List unnamed;
    unnamed.add("");
    EXPECT_EQ(writeList(os2("file.txt"), unnamed), 254u);
}

// ramfs keeps no user attributes at all: nothing is listed, removing succeeds, setting fails.
TEST_F(FileTest, AFileSystemWithoutUserAttributesHasNoEas) {
    support::makeDir(drive / "ram");
    std::string where = drive / "ram";
    std::string report = inPrivateMount(where, "ramfs", "", [&] {
        support::writeFile(where + "/file.txt", "x");
        if (lsetxattr((where + "/file.txt").c_str(), "user.probe", "1", 1, 0) == 0)
            return std::string("skip: ramfs keeps user attributes here");
        APIRET rc = 1;
        std::size_t listed = listEas("C:\\ram\\file.txt", rc).size();
        // The report holds the number listed, then the return codes of listing, removing and
        // setting, in that order.
        std::string text = std::to_string(listed) + " " + std::to_string(rc);
        Fea2List removal;
        removal.add("gone");
        text += " " + std::to_string(writeList("C:\\ram\\file.txt", removal));
        Fea2List setting;
        setting.add("new", "v");
        return text + " " + std::to_string(writeList("C:\\ram\\file.txt", setting));
    });
    if (report.rfind("skip:", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "0 0 0 282");
}

}  // namespace
