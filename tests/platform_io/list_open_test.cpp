// LxOpenList: the names a shell gives for pipes, what it takes and refuses, and reading a pipe
// as its names arrive.
#include "file_fixture.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Closes a handle of LxOpenList at the end of its scope.
struct ListHandle {
    HFILE handle = 0;  // before rc, which the open sets it through
    APIRET rc;
    explicit ListHandle(const std::string& name) : rc(LxOpenList(name.c_str(), &handle)) {}
    ~ListHandle() {
        if (rc == NO_ERROR) DosClose(handle);
    }
    ListHandle(const ListHandle&) = delete;
    ListHandle& operator=(const ListHandle&) = delete;
};

TEST(ListNames, StandardInputAsTheShellSpellsIt) {
    for (const char* name : {"-", "\\dev\\stdin", "/dev/stdin", "\\dev/stdin", "\\dev\\fd\\0", "/dev/fd/0"})
        EXPECT_TRUE(LxIsStandardInputName(name)) << name;
    for (const char* name : {"--", "", "\\dev\\stdin2", "C:\\dev\\stdin", "dev\\stdin", "\\DEV\\STDIN", "\\dev\\fd\\",
                             "\\dev\\fd\\3", "\\dev\\fd\\00x"})
        EXPECT_FALSE(LxIsStandardInputName(name)) << name;
}

// A pipe hands over what its writer has sent so far: the names that are there are taken at
// once, without waiting for a full block or the end.
TEST_F(FileTest, APipeIsReadAsItsNamesArrive) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ListHandle list("\\dev\\fd\\" + std::to_string(ends[0]));
    close(ends[0]);
    ASSERT_EQ(list.rc, NO_ERROR);
    ASSERT_EQ(write(ends[1], "a.txt\n", 6), 6);
    char buffer[16384];
    ULONG got = 0;
    EXPECT_EQ(DosRead(list.handle, buffer, sizeof buffer, &got), NO_ERROR);
    EXPECT_EQ(std::string(buffer, got), "a.txt\n");
    close(ends[1]);
    EXPECT_EQ(DosRead(list.handle, buffer, sizeof buffer, &got), NO_ERROR);
    EXPECT_EQ(got, 0u);
}

TEST_F(FileTest, ListsThatAreRefused) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(mkdir((drive / "dir").c_str(), 0700), 0);
    ASSERT_EQ(symlink("list.txt", (drive / "link").c_str()), 0);
    support::writeFile(drive / "list.txt", "a\n");
    const struct {
        std::string name;
        APIRET rc;
    } rows[] = {
        {"\\dev\\fd\\" + std::to_string(terminal), ERROR_ACCESS_DENIED},  // a device
        {"\\dev\\fd\\999", ERROR_FILE_NOT_FOUND},                         // no such descriptor
        {"D:\\null", ERROR_ACCESS_DENIED},
        {os2("dir"), ERROR_ACCESS_DENIED},
        {os2("link"), ERROR_ACCESS_DENIED},
        {os2("missing"), ERROR_FILE_NOT_FOUND},
        {os2("list.txt"), NO_ERROR},
    };
    for (const auto& row : rows) {
        ListHandle list(row.name);
        EXPECT_EQ(list.rc, row.rc) << row.name;
    }
    close(terminal);
}

}  // namespace
