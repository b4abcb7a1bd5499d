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

}  // namespace
