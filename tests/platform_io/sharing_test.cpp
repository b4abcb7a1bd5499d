// Deny-write sharing: a file that another process holds open for writing is refused with a
// sharing violation, for the content search (read, deny-write) and the overwrite (write,
// deny-read-write) alike; readers are no obstacle.
#include "file_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Another process with the file open in the given way, until the object goes.
class Holder {
public:
    Holder(const std::string& path, int flags) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            int fd = open(path.c_str(), flags);
            char byte = fd >= 0 ? 'y' : 'n';
            (void)!write(ready[1], &byte, 1);
            (void)!read(release[0], &byte, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char byte = 0;
        opened_ = read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
    }
    ~Holder() {
        if (release_ >= 0) close(release_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool opened() const { return opened_; }
private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool opened_ = false;
};

// Whether this process may take leases here (root, or the owner of the file).
bool leasesWork(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    bool works = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (works) fcntl(fd, F_SETLEASE, F_UNLCK);
    if (fd >= 0) close(fd);
    return works;
}

TEST_F(FileTest, AFileOpenForWritingElsewhereIsNotShared) {
    std::string name = drive / "busy.txt";
    support::writeFile(name, "data");
    if (!leasesWork(name)) GTEST_SKIP() << "no lease can be taken on this file system or as this user";

    struct Row {
        const char* what;
        int holderFlags;
        ULONG mode;
        APIRET rc;
    };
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
        Holder holder(name, row.holderFlags);
        ASSERT_TRUE(holder.opened());
        ULONG flags = row.mode == kTruncateMode ? kReplaceExisting : kOpenExisting;
        OpenFile file(os2("busy.txt"), flags, row.mode);
        EXPECT_EQ(file.rc, row.rc);
    }
    EXPECT_EQ(support::readFile(name), "data") << "a refused open cuts nothing";
    OpenFile afterwards(os2("busy.txt"), kOpenExisting, kOverwriteMode);
    EXPECT_EQ(afterwards.rc, NO_ERROR) << "once the writer is gone";
}

}  // namespace
