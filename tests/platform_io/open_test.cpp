// DosOpen: what it refuses without opening, its open actions, and the read-only attribute.
#include "file_fixture.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Reads the file's flags, adds the immutable bit and stores them back, so the other flags survive.
// Returns false if any step fails, as when the file system has no such flags or the process lacks
// the privilege; the caller then leaves out the checks that need it.
bool makeImmutable(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done =
        ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    close(fd);
    return done;
}

// Binding a Unix socket to a path creates the socket file, and closing the descriptor does not
// remove it, so the file stays for the test to open.
bool makeSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    // copy adds no terminator. The path ends in a zero because the address was zeroed and the
    // length check leaves at least one byte over.
    path.copy(address.sun_path, path.size());
    bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return made;
}

// Nothing but a regular file is opened, for reading or for an overwrite, and nothing it names
// changes: not a link's target, not a FIFO (which would block the open).
TEST_F(FileTest, OnlyRegularFilesAreOpened) {
    support::writeFile(drive / "target.txt", "keep");
    ASSERT_EQ(symlink("target.txt", (drive / "link").c_str()), 0);
    // Its target does not exist, so an open that followed the link and created the file would be
    // caught by the last check of the test.
    ASSERT_EQ(symlink("missing", (drive / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((drive / "fifo").c_str(), 0666), 0);
    support::makeDir(drive / "dir");
    ASSERT_TRUE(makeSocket(drive / "socket"));

    struct Row {
        const char* what;
        std::string path;
    };
    const std::vector<Row> rows = {
        {"a link to a file", os2("link")}, {"a dangling link", os2("dangling")}, {"a FIFO", os2("fifo")},
        {"a directory", os2("dir")},       {"a socket", os2("socket")},          {"a device", "D:\\null"},
    };
    alarm(20);  // an open that blocks ends the test program instead of hanging it
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Reading, overwriting in place and replacing: each of the six objects is tried with all
        // three and must be refused alike.
        for (auto [flags, mode] : {std::pair{kOpenExisting, kSearchMode}, std::pair{kOpenExisting, kOverwriteMode},
                                   std::pair{kReplaceExisting, kTruncateMode}}) {
            OpenFile file(row.path, flags, mode);
            EXPECT_EQ(file.rc, ERROR_ACCESS_DENIED);
        }
    }
    // Cancels the pending alarm, which would otherwise end the program during a later test.
    alarm(0);
    EXPECT_EQ(support::readFile(drive / "target.txt"), "keep");
    EXPECT_FALSE(support::exists(drive / "missing"));
}

TEST_F(FileTest, OpenActions) {
    struct Row {
        const char* what;
        const char* content;  // nullptr: the file does not exist
        ULONG flags;
        ULONG mode;
        APIRET rc;
        ULONG action;
        const char* after;  // nullptr: no file afterwards
    };
    // The last three rows are refused for their arguments although the file exists: replacing with
    // read-only access, an access value of 3, and a mode without a share setting. Their content
    // must come through unchanged.
    const std::vector<Row> rows = {
        {"open an existing file", "hello", kOpenExisting, kSearchMode, NO_ERROR, FILE_EXISTED, "hello"},
        {"open it for an overwrite", "hello", kOpenExisting, kOverwriteMode, NO_ERROR, FILE_EXISTED, "hello"},
        {"replace cuts it to length 0", "hello", kReplaceExisting, kTruncateMode, NO_ERROR, FILE_TRUNCATED, ""},
        {"a missing file is not made", nullptr, kOpenExisting, kSearchMode, ERROR_FILE_NOT_FOUND, 0, nullptr},
        {"nor replaced", nullptr, kReplaceExisting, kTruncateMode, ERROR_FILE_NOT_FOUND, 0, nullptr},
        {"create makes it", nullptr, kCreateNew, kTruncateMode, NO_ERROR, FILE_CREATED, ""},
        {"create fails on an existing one", "hello", kCreateNew, kTruncateMode, 110, 0, "hello"},
        {"open or create opens", "hello", OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW, kEaMode, NO_ERROR,
         FILE_EXISTED, "hello"},
        {"replace needs write access", "hello", kReplaceExisting, kSearchMode, ERROR_INVALID_PARAMETER, 0, "hello"},
        {"no such access", "hello", kOpenExisting, OPEN_SHARE_DENYNONE | 3, ERROR_INVALID_PARAMETER, 0, "hello"},
        {"no share mode", "hello", kOpenExisting, OPEN_ACCESS_READONLY, ERROR_INVALID_PARAMETER, 0, "hello"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string name = drive / "file.txt";
        // Every row starts from its own state, so the file of the row before has to go; on the
        // first pass there is nothing to remove and the result is ignored.
        unlink(name.c_str());
        if (row.content) support::writeFile(name, row.content);
        {
            // The handle is closed at the end of this scope, before the content is checked.
            OpenFile file(os2("file.txt"), row.flags, row.mode);
            EXPECT_EQ(file.rc, row.rc);
            // The action is compared only after a successful open; the 0 in the failing rows is a
            // filler.
            if (row.rc == NO_ERROR) {
                EXPECT_EQ(file.action, row.action);
            }
        }
        if (row.after) {
            EXPECT_EQ(support::readFile(name), row.after);
        } else {
            EXPECT_FALSE(support::exists(name));
        }
    }
}

TEST_F(FileTest, AMissingDirectoryInThePathIsPathNotFound) {
    // The directory NO is what is missing. When just the last part of a path is missing, as in
    // OpenActions, the code is ERROR_FILE_NOT_FOUND instead.
    OpenFile file(os2("NO\\SUCH.TXT"), kCreateNew, kTruncateMode);
    EXPECT_EQ(file.rc, ERROR_PATH_NOT_FOUND);
}

// The read-only attribute holds for root too, and an immutable file is never written.
TEST_F(FileTest, ReadOnlyAndImmutableFilesAreNotOpenedForWriting) {
    support::writeFile(drive / "ro.txt", "keep");
    ASSERT_EQ(chmod((drive / "ro.txt").c_str(), 0444), 0);
    support::writeFile(drive / "frozen.txt", "keep");
    // Set after the content is written, since an immutable file takes no more writes.
    bool immutable = makeImmutable(drive / "frozen.txt");
    for (const char* name : {"ro.txt", "frozen.txt"}) {
        if (std::string(name) == "frozen.txt" && !immutable) continue;
        SCOPED_TRACE(name);
        // The temporary OpenFile closes its handle at the end of the comparison, so no handle is
        // still open when the next line opens the file again.
        EXPECT_EQ(OpenFile(os2(name), kOpenExisting, kOverwriteMode).rc, ERROR_ACCESS_DENIED);
        EXPECT_EQ(OpenFile(os2(name), kReplaceExisting, kTruncateMode).rc, ERROR_ACCESS_DENIED);
        EXPECT_EQ(OpenFile(os2(name), kOpenExisting, kSearchMode).rc, NO_ERROR);
        EXPECT_EQ(support::readFile(drive / name), "keep");
    }
    // Skips only at the end, so the checks on ro.txt have already run where the bit is not
    // available.
    if (!immutable) GTEST_SKIP() << "the immutable bit cannot be set here";
}

}  // namespace
