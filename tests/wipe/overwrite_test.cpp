// overwriteFile on real files: what each pass leaves, how much is written and in what chunks,
// and the files it must never write.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "nuko/wipe/wipe.h"
#include "platform/testhooks.h"
#include "wipe_drive.h"

namespace wipetest {
namespace {

using nuko::settings;

void setPattern(const char* text) {
    std::memset(settings.overwritePattern, 0, sizeof settings.overwritePattern);
    std::strcpy(settings.overwritePattern, text);
}

int openDescriptors() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
    return count;
}

void setOldMtime(const std::string& path) {
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

using Overwrite = WipeFiles;

TEST_F(Overwrite, EveryPassRunsInTurnAndReachesTheStorage) {
    const std::size_t size = 1 << 20;
    support::writeFile(onDisk("f"), std::string(size, 'x'));
    syncFile(onDisk("f"));
    setPattern("AB");
    const std::string path = os2("f");

    const IoCounters before = ioCounters();
    ASSERT_EQ(nuko::overwriteFile(path.c_str()), nuko::FileWork::Ok);
    const IoCounters after = ioCounters();

    EXPECT_EQ(support::readFile(onDisk("f")), std::string(size, 'B'));
    EXPECT_EQ(after.wchar - before.wchar, 2 * (long long)size);
    // A page made dirty again before it was written out counts once: twice the size only when
    // the first pass was synced to the storage before the second began.
    if (before.writeBytes == 0 && after.writeBytes == 0) GTEST_SKIP() << "no storage accounting here";
    EXPECT_GE(after.writeBytes - before.writeBytes, 2 * (long long)size);

    setPattern("BA");
    ASSERT_EQ(nuko::overwriteFile(os2("f").c_str()), nuko::FileWork::Ok);
    EXPECT_EQ(support::readFile(onDisk("f")), std::string(size, 'A'));
}

struct LengthCase {
    const char* name;
    std::size_t size;
    LONG partialBytes;
    const char* pattern;
    std::size_t overwritten;  // leading bytes that end as the last pass value
    BYTE lastValue;
    long long writeCalls;
};

const LengthCase kLengths[] = {
    {"partial longer than a small file", 10, 1000, "", 10, 0, 1},
    {"partial shorter than the file", 100000, 1000, "", 1000, 0, 1},
    {"four chunks", 200000, -1, "", 200000, 0, 4},
    {"four chunks per pass", 200000, -1, "\\255Z", 200000, 'Z', 8},
    {"exactly one chunk", 65536, -1, "\\001", 65536, 1, 1},
    {"empty file", 0, -1, "AB", 0, 0, 0},
};

TEST_F(Overwrite, PassLengthAndChunks) {
    for (const LengthCase& row : kLengths) {
        SCOPED_TRACE(row.name);
        support::writeFile(onDisk("f"), std::string(row.size, 'x'));
        settings.partialBytes = row.partialBytes;
        setPattern(row.pattern);
        const std::string path = os2("f");

        // Nothing but the overwrite between the two readings: the sanitizer's own checks of
        // the test's objects make write calls too.
        const IoCounters before = ioCounters();
        ASSERT_EQ(nuko::overwriteFile(path.c_str()), nuko::FileWork::Ok);
        const IoCounters after = ioCounters();

        std::string expected(row.size, 'x');
        std::memset(expected.data(), row.lastValue, row.overwritten);
        EXPECT_EQ(support::readFile(onDisk("f")), expected);
        EXPECT_EQ(after.syscw - before.syscw, row.writeCalls);
    }
}

TEST_F(Overwrite, NothingIsOpenedWhenNothingIsToBeWritten) {
    ::mkfifo(onDisk("pipe").c_str(), 0600);
    settings.partialBytes = 0;
    EXPECT_EQ(nuko::overwriteFile(os2("missing").c_str()), nuko::FileWork::Ok);
    EXPECT_EQ(nuko::overwriteFile(os2("pipe").c_str()), nuko::FileWork::Ok);

    settings.partialBytes = -1;
    EXPECT_EQ(nuko::overwriteFile(os2("missing").c_str()), nuko::FileWork::Failed);
    EXPECT_EQ(nuko::overwriteFile(os2("pipe").c_str()), nuko::FileWork::Failed);  // refused, never blocks
    EXPECT_TRUE(support::exists(onDisk("pipe")));
}

TEST_F(Overwrite, FileWithAnotherNameIsNeverWritten) {
    support::makeDir(onDisk("elsewhere"));
    support::writeFile(onDisk("f"), "shared data");
    ASSERT_EQ(::link(onDisk("f").c_str(), onDisk("elsewhere/other").c_str()), 0);
    setOldMtime(onDisk("f"));
    for (const LONG partial : {-1, 4}) {
        settings.partialBytes = partial;
        EXPECT_EQ(nuko::overwriteFile(os2("f").c_str()), nuko::FileWork::Failed);
    }
    EXPECT_EQ(support::readFile(onDisk("elsewhere/other")), "shared data");
    EXPECT_EQ(mtimeOf(onDisk("elsewhere/other")), localStamp(978307200));
}

TEST_F(Overwrite, FailuresLeaveTheFileAndCloseTheHandle) {
    support::writeFile(onDisk("f"), "contents");
    support::makeDir(onDisk("dir"));
    const int descriptors = openDescriptors();

    LxTestFailAllocation(64 * 1024);  // the write buffer
    EXPECT_EQ(nuko::overwriteFile(os2("f").c_str()), nuko::FileWork::Failed);
    LxTestFailAllocation(sizeof(FILESTATUS3));  // the status block, with the file open
    EXPECT_EQ(nuko::overwriteFile(os2("f").c_str()), nuko::FileWork::Failed);
    LxTestFailAllocation(0);
    EXPECT_EQ(nuko::overwriteFile(os2("dir").c_str()), nuko::FileWork::Failed);

    EXPECT_EQ(support::readFile(onDisk("f")), "contents");
    EXPECT_EQ(openDescriptors(), descriptors);
}

}  // namespace
}  // namespace wipetest
