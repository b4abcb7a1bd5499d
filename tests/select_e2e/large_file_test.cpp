// Files past 4 GiB against /B: bounds of 32 bits and past them, with and without units.
#include "files.h"

#include <string>
#include <vector>

namespace {

struct LargeCase {
    const char* option;
    std::vector<std::string> deleted;
};

const LargeCase kCases[] = {
    {"/B:GT4294967295", {"huge.bin"}},
    {"/B:GE4294967295", {"huge.bin"}},
    {"/B:4294967295", {"small.bin"}},
    {"/B:LE4294967295", {"small.bin"}},
    {"/B:EQ1073741824", {}},  // the low 32 bits of 5 GiB
    {"/B:NE4294967295", {"huge.bin", "small.bin"}},
    {"/B:GT4G", {"huge.bin"}},
    {"/B:GT5G", {}},
    {"/B:GE5g", {"huge.bin"}},
    {"/B:EQ5368709120", {"huge.bin"}},
    {"/B:LT5000000000", {"small.bin"}},
    {"/B:GT5000000000", {"huge.bin"}},
    {"/B:LE1K", {"small.bin"}},
};

TEST(LargeFiles, SizesPast32BitsCompareWithWholeBounds) {
    for (const LargeCase& c : kCases) {
        SCOPED_TRACE(c.option);
        support::TempDir drive;
        selecte2e::makeSparse(drive / "huge.bin", off_t(5) << 30);
        support::writeFile(drive / "small.bin", "ten bytes!");

        const support::RunResult result =
            support::runOnDrive(support::kNuko, drive, {"huge.bin", "small.bin", c.option, "/N"});

        EXPECT_EQ(result.out, selecte2e::deletedOutput(c.deleted));
        for (const char* name : {"huge.bin", "small.bin"}) {
            const bool deleted = std::find(c.deleted.begin(), c.deleted.end(), name) != c.deleted.end();
            EXPECT_EQ(support::exists(drive / name), !deleted) << name;
        }
    }
}

// Bytes written into a sparse file at `offset`: one block of data amid holes.
void writeAt(const std::string& path, off_t offset, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), ssize_t(bytes.size()));
    ::close(fd);
}

// The holes of a sparse file hold no string and are never read: a 1 TiB file with one block of
// data is searched at once (reading its zeros would take hours), and a string is not found
// across a hole, which reads as zeros.
TEST(LargeFiles, ContentSearchReadsOnlyTheDataOfASparseFile) {
    constexpr off_t kTebibyte = off_t(1) << 40;
    constexpr off_t kMiddle = kTebibyte / 2;
    support::TempDir drive;
    selecte2e::makeSparse(drive / "found.bin", kTebibyte);
    writeAt(drive / "found.bin", kMiddle + 100, "the password is here");
    selecte2e::makeSparse(drive / "split.bin", kTebibyte);
    writeAt(drive / "split.bin", kMiddle - 4, "pass");
    writeAt(drive / "split.bin", kMiddle + (off_t(1) << 20), "word");
    selecte2e::makeSparse(drive / "holes.bin", kTebibyte);

    const support::RunResult result = support::runOnDrive(support::kNuko, drive, {"*.bin", "/A:password", "/N"});
    EXPECT_EQ(result.out, "found.bin\n1 files and 0 directories deleted\n");
    EXPECT_FALSE(support::exists(drive / "found.bin"));
    EXPECT_TRUE(support::exists(drive / "split.bin"));
    EXPECT_TRUE(support::exists(drive / "holes.bin"));
}

// What is kept of a block for the next is dropped at a hole, also where the block that ends
// with the string's first part is read whole and the hole begins right after it: the data
// before a hole of 1 MiB ends with A at the end of a search's block of 256 KiB, and the data
// after it begins with B. Without the hole, the two meet.
TEST(LargeFiles, AStringNeverSpansAHole) {
    constexpr off_t kBlock = 256 * 1024;
    constexpr off_t kHole = 1024 * 1024;
    const std::string before = std::string(kBlock - 1, '.') + "A";
    const std::string after = "B" + std::string(4095, '.');
    support::TempDir drive;
    selecte2e::makeSparse(drive / "gap.bin", 2 * kBlock + kHole);
    writeAt(drive / "gap.bin", 0, before);
    writeAt(drive / "gap.bin", kBlock + kHole, after);
    support::writeFile(drive / "met.bin", before + after);

    const support::RunResult result = support::runOnDrive(support::kNuko, drive, {"*.bin", "/A:AB", "/N"});
    EXPECT_EQ(result.out, "met.bin\n1 files and 0 directories deleted\n");
    EXPECT_TRUE(support::exists(drive / "gap.bin"));
}

}  // namespace
