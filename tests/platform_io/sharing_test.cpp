// Deny-write sharing: a file that another process holds open for writing is refused with a
// sharing violation, for the content search (read, deny-write) and the overwrite (write,
// deny-read-write) alike; readers are no obstacle.
#include "file_fixture.h"
#include "support/elsewhere.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using support::leasesWork;
using Holder = support::OpenElsewhere;

TEST_F(FileTest, AFileOpenForWritingElsewhereIsNotShared) {
    std::string name = drive / "busy.txt";
    support::writeFile(name, "data");
    // The test depends on leases, so where none can be taken it is skipped rather than failed.
    if (!leasesWork(name)) GTEST_SKIP() << "no lease can be taken on this file system or as this user";

    // holderFlags are open(2) flags for the holder; mode is what the layer is then asked for.
    struct Row {
        const char* what;
        int holderFlags;
        ULONG mode;
        APIRET rc;
    };
    // Both sides count: a holder that can write is refused only to a mode that denies writing.
    // O_WRONLY therefore passes with deny none and deny read.
    const std::vector<Row> rows = {
        {"writer, content search", O_WRONLY, kSearchMode, ERROR_SHARING_VIOLATION},
        {"writer, overwrite", O_WRONLY, kOverwriteMode, ERROR_SHARING_VIOLATION},
        {"reader-writer, cut to 0", O_RDWR, kTruncateMode, ERROR_SHARING_VIOLATION},
        {"writer, deny none", O_WRONLY, OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, NO_ERROR},
        {"writer, deny read only", O_WRONLY, OPEN_SHARE_DENYREAD | OPEN_ACCESS_READONLY, NO_ERROR},
        {"reader, content search", O_RDONLY, kSearchMode, NO_ERROR},
        {"reader, overwrite", O_RDONLY, kOverwriteMode, NO_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Lives for one row only, so the next row starts without this holder.
        Holder holder(name, row.holderFlags);
        ASSERT_TRUE(holder.opened());
        // Only the truncating row asks for replacement, so it is the one that could empty the file
        // if its refusal came too late.
        ULONG flags = row.mode == kTruncateMode ? kReplaceExisting : kOpenExisting;
        OpenFile file(os2("busy.txt"), flags, row.mode);
        EXPECT_EQ(file.rc, row.rc);
    }
    EXPECT_EQ(support::readFile(name), "data") << "a refused open cuts nothing";
    OpenFile afterwards(os2("busy.txt"), kOpenExisting, kOverwriteMode);
    EXPECT_EQ(afterwards.rc, NO_ERROR) << "once the writer is gone";
}

}  // namespace
