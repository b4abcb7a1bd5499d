// File-system query, memory with its failure hook, and the environment.
#include "mount_child.h"
#include "platform/os2.h"
#include "support/mapped_drive.h"

#include "platform/testhooks.h"

#include <sys/mount.h>

#include <cstring>
#include <string>

using support::DriveTest;

namespace {

// Asks the platform layer what file system a drive is on, makes it fail a chosen memory
// allocation, and sets environment values. The drive tests go through queryAttach, which unpacks
// the variable-length reply into an Attach so that they compare plain fields. The memory test arms
// the failure hook first, because the hook counts the allocations that follow.
struct Attach {
    APIRET rc = 0;
    USHORT type = 0;
    std::string device;
    std::string driver;
    ULONG length = 0;
};

// size is what the call is told it may fill; keep it at 132 or below, the real size of the buffer.
// On failure only rc and length are meaningful.
Attach queryAttach(const char* device, ULONG size = 132) {
    alignas(FSQBUFFER2) unsigned char buffer[132] = {};
    auto* info = reinterpret_cast<FSQBUFFER2*>(buffer);
    Attach attach;
    attach.length = size;
    attach.rc = DosQueryFSAttach(device, 1, FSAIL_QUERYNAME, info, &attach.length);
    if (attach.rc != NO_ERROR) return attach;
    attach.type = info->iType;
    attach.device.assign(reinterpret_cast<char*>(info->szName), info->cbName);
    // Both names share szName, each with its own zero, so the driver name starts one past the zero
    // of the device name.
    attach.driver.assign(reinterpret_cast<char*>(info->szName) + info->cbName + 1, info->cbFSDName);
    EXPECT_EQ(info->szName[info->cbName], 0);
    EXPECT_EQ(info->szName[info->cbName + 1 + info->cbFSDName], 0);
    return attach;
}

using FileSystem = DriveTest;

TEST_F(FileSystem, TypeOfTheDrivesRootInCapitals) {
    const std::string root = drive / "t";
    support::makeDir(root);
    map("C=" + drive.path() + ";T=" + root);
    const int rc = inMountNamespace([&]() -> int {
        if (mount("tmpfs", root.c_str(), "tmpfs", 0, nullptr) != 0) return kNoMountNamespace;
        const Attach attach = queryAttach("t:");
        // The length counts 8 bytes before the names, "T:" with its zero (3) and "TMPFS" with its
        // zero (6), 17 in all.
        return attach.rc == NO_ERROR && attach.type == FSAT_LOCALDRV && attach.device == "T:" &&
                       attach.driver == "TMPFS" && attach.length == 8 + 3 + 6
                   ? 0
                   : 1;
    });
    if (rc == kNoMountNamespace) GTEST_SKIP() << "mounting is not permitted here";
    EXPECT_EQ(rc, 0);
}

TEST_F(FileSystem, NamesAndFailures) {
    const Attach attach = queryAttach("C:");
    ASSERT_EQ(attach.rc, NO_ERROR);
    EXPECT_EQ(attach.device, "C:");
    EXPECT_FALSE(attach.driver.empty());
    EXPECT_LE(attach.driver.size(), 20u);
    for (char c : attach.driver) EXPECT_FALSE(c >= 'a' && c <= 'z') << attach.driver;
    EXPECT_EQ(queryAttach("Q:").rc, ERROR_INVALID_DRIVE);
    // 10 bytes cannot hold even the 8 leading bytes and "C:" with its zero.
    EXPECT_EQ(queryAttach("C:", 10).rc, ERROR_BUFFER_OVERFLOW);
}

TEST(Memory, ChosenAllocationFailsAndTheOthersWork) {
    LxTestFailAllocation(4096, 2);
    PVOID first = nullptr;
    PVOID other = nullptr;
    PVOID second = nullptr;
    PVOID third = nullptr;
    EXPECT_EQ(DosAllocMem(&first, 4096, PAG_COMMIT | PAG_READ | PAG_WRITE), NO_ERROR);
    EXPECT_EQ(DosAllocMem(&other, 100, PAG_COMMIT | PAG_READ | PAG_WRITE), NO_ERROR);  // not counted
    EXPECT_EQ(DosAllocMem(&second, 4096, PAG_COMMIT | PAG_READ | PAG_WRITE), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(DosAllocMem(&third, 4096, PAG_COMMIT | PAG_READ | PAG_WRITE), NO_ERROR);
    EXPECT_EQ(DosFreeMem(other), NO_ERROR);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(first)[4095], 0);
    EXPECT_EQ(DosFreeMem(first), NO_ERROR);
    EXPECT_EQ(DosFreeMem(third), NO_ERROR);
}

TEST(Environment, AssignmentsAreCopied) {
    char text[] = "LX_TEST_VALUE=C:\\WORK";
    ASSERT_EQ(LxPutEnv(text), NO_ERROR);
    // Overwriting the caller's text shows whether the environment still points into it.
    std::strcpy(text, "LX_TEST_VALUE=other");
    EXPECT_STREQ(std::getenv("LX_TEST_VALUE"), "C:\\WORK");
    EXPECT_EQ(LxPutEnv("no assignment"), ERROR_INVALID_PARAMETER);
    unsetenv("LX_TEST_VALUE");
}

}  // namespace
