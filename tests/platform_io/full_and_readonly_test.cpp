// A full disk and a write-protected medium, made for real: a small tmpfs in a private mount
// namespace of a child process, so that no mount outlives the test.
#include "file_fixture.h"
#include "private_mount.h"

#include <unistd.h>

#include <string>

namespace {

TEST_F(FileTest, AFullDiskIsDiskFullWithTheBytesThatWereWritten) {
    support::makeDir(drive / "small");
    // The body runs in a child process, so it tells its outcome through the returned string, which
    // the parent compares.
    std::string report = inPrivateMount(drive / "small", "tmpfs", "size=64k", [] {
        HFILE file = 0;
        ULONG action = 0;
        APIRET rc = DosOpen("C:\\small\\big.bin", &file, &action, 0, FILE_NORMAL, kCreateNew, kTruncateMode, nullptr);
        if (rc != NO_ERROR) return "open " + std::to_string(rc);
        // One block of 1048576 bytes against a 65536-byte file system: the write has to run out of
        // space part way.
        std::string block(1 << 20, 'x');
        ULONG written = 0;
        rc = DosWrite(file, block.data(), ULONG(block.size()), &written);
        DosClose(file);
        // True only for a count strictly between nothing and the whole block. The exact count is
        // left open; a count at either end is put in the report instead.
        bool partial = written > 0 && written < block.size();
        return "write " + std::to_string(rc) + (partial ? " partial" : " count " + std::to_string(written));
    });
    // rfind with position 0 tests for the prefix alone. Such a report means that the mount could
    // not be set up, not that the layer failed.
    if (report.rfind("skip:", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "write 112 partial");
}

TEST_F(FileTest, AWriteProtectedMediumIsWriteProtect) {
    support::makeDir(drive / "ro");
    std::string where = drive / "ro";
    std::string report = inPrivateMount(where, "tmpfs", "size=64k", [&] {
        // Has to come before the remount, after which nothing can be written here.
        support::writeFile(where + "/file.txt", "keep");
        if (mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("skip: no read-only remount");
        std::string text;
        // An overwrite, a replace and a plain read, in this order: the first two must give 19 and
        // the read 0.
        for (auto [flags, mode] : {std::pair{kOpenExisting, kOverwriteMode}, std::pair{kReplaceExisting, kTruncateMode},
                                   std::pair{kOpenExisting, kSearchMode}}) {
            HFILE file = 0;
            ULONG action = 0;
            APIRET rc = DosOpen("C:\\ro\\file.txt", &file, &action, 0, FILE_NORMAL, flags, mode, nullptr);
            if (rc == NO_ERROR) DosClose(file);
            text += std::to_string(rc) + " ";
        }
        HFILE file = 0;
        ULONG action = 0;
        // Creating a new file is the fourth code. The content follows it, so the report also shows
        // that the refused opens left the file alone.
        text += std::to_string(
            DosOpen("C:\\ro\\new.txt", &file, &action, 0, FILE_NORMAL, kCreateNew, kTruncateMode, nullptr));
        return text + " " + support::readFile(where + "/file.txt");
    });
    if (report.rfind("skip:", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "19 19 0 19 keep");
}

}  // namespace
