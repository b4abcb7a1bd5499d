// Excluded files are left alone before any other test looks at them.
#include "files.h"

#include <sys/stat.h>

namespace {

// A FIFO would block whoever opened it for the content search; the run goes through.
TEST(Exclusion, ExcludedFilesAreNeverSearchedNorDeleted) {
    support::TempDir drive;
    ASSERT_EQ(mkfifo((drive / "pipe.fifo").c_str(), 0600), 0);
    support::writeFile(drive / "a.txt", "x marks it");
    support::writeFile(drive / "b.txt", "nothing here");
    // Holds the searched string, so only the exclusion can keep it; b.txt is kept by the search
    // instead.
    support::writeFile(drive / "c.keep", "x as well");
    support::RunOptions options;
    // Limits the wait, should the run block on opening the FIFO.
    options.timeoutMs = 20000;

    const support::RunResult result =
        support::runOnDrive(support::kNuko, drive, {"*", "/A:x", "/U:*.fifo", "/U:*.KEEP", "/N"}, "", options);

    // The exact output also shows that nothing is printed for the excluded files.
    EXPECT_EQ(result.out, "a.txt\n1 files and 0 directories deleted\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(support::exists(drive / "a.txt"));
    EXPECT_TRUE(support::exists(drive / "b.txt"));
    EXPECT_TRUE(support::exists(drive / "c.keep"));
    EXPECT_TRUE(support::exists(drive / "pipe.fifo"));
}

// Both files are from 1999 and 3 bytes long, so both meet /T:2001 and /B:10. That other.doc is
// deleted shows that the exclusion alone keeps Report.DOC.
TEST(Exclusion, ExcludedFileIsKeptWhateverTheDateAndSize) {
    support::TempDir drive;
    support::writeFile(drive / "Report.DOC", "old");
    selecte2e::setLastWrite(drive / "Report.DOC", {1999, 1, 1, 0, 0, 0});
    support::writeFile(drive / "other.doc", "old");
    selecte2e::setLastWrite(drive / "other.doc", {1999, 1, 1, 0, 0, 0});

    // The run gets the test's time zone, because the stamps were set in local time.
    const support::RunResult result = support::runOnDrive(
        support::kNuko, drive, {"*.doc", "/T:2001", "/B:10", "/U:report.doc", "/N"}, "", selecte2e::localTime());

    EXPECT_EQ(result.out, "other.doc\n1 files and 0 directories deleted\n");
    EXPECT_TRUE(support::exists(drive / "Report.DOC"));
}

}  // namespace
