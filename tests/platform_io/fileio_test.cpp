// Reading, writing and positioning through handles, the status of an open file, and closing.
#include "file_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Makes a single DosRead of up to count bytes and cuts the buffer to the number that arrived, so
// the length of the result is the byte count. A got left at 0 gives an empty string; the caller
// tells the end of the file from a failure by rc.
std::string readAll(HFILE file, ULONG count, APIRET& rc) {
    std::string buffer(count, '\0');
    ULONG got = 0;
    rc = DosRead(file, buffer.data(), count, &got);
    buffer.resize(got);
    return buffer;
}

TEST_F(FileTest, ReadWriteAndPositionMoveTheBytesThatWereAskedFor) {
    support::writeFile(drive / "data.bin", "0123456789");
    OpenFile file(os2("data.bin"), kOpenExisting, OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE);
    ASSERT_EQ(file.rc, NO_ERROR);

    // Starts at a value that no move below yields, so the check for 3 shows that the call stored
    // the new position.
    ULONGLONG position = 99;
    ASSERT_EQ(DosSetFilePtr(file.handle, 3, FILE_BEGIN, &position), NO_ERROR);
    EXPECT_EQ(position, 3u);
    ULONG written = 0;
    // Replaces bytes 3 and 4 and leaves the pointer at 5, so one step back from there must give 4.
    ASSERT_EQ(DosWrite(file.handle, "ab", 2, &written), NO_ERROR);
    EXPECT_EQ(written, 2u);
    ASSERT_EQ(DosSetFilePtr(file.handle, -1, FILE_CURRENT, &position), NO_ERROR);
    EXPECT_EQ(position, 4u);
    // The end is still at 10: overwriting in the middle does not lengthen the file.
    ASSERT_EQ(DosSetFilePtr(file.handle, 0, FILE_END, &position), NO_ERROR);
    EXPECT_EQ(position, 10u);
    APIRET rc = 1;
    EXPECT_EQ(readAll(file.handle, 5, rc), "");
    EXPECT_EQ(rc, NO_ERROR) << "reading at the end moves nothing and is no error";

    // The pointer stands at the end, so it has to go back to 0 before the whole content can be
    // read.
    ASSERT_EQ(DosSetFilePtr(file.handle, 0, FILE_BEGIN, &position), NO_ERROR);
    EXPECT_EQ(readAll(file.handle, 4096, rc), "012ab56789") << "a short count means the end";
    // With ten bytes in the file, -11 from the end would be offset -1.
    EXPECT_EQ(DosSetFilePtr(file.handle, -11, FILE_END, &position), 131u) << "before the start";
    EXPECT_EQ(DosSetFilePtr(file.handle, 0, 7, &position), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(DosResetBuffer(file.handle), NO_ERROR);
    EXPECT_EQ(support::readFile(drive / "data.bin"), "012ab56789");
}

// Both handles are open on one file at the same time. The second open is expected to succeed
// although the reader's mode holds OPEN_SHARE_DENYWRITE, so the refusals below come from each
// handle's own access mode.
TEST_F(FileTest, AHandleMovesDataOnlyTheWayItWasOpened) {
    support::writeFile(drive / "data.bin", "0123");
    OpenFile reader(os2("data.bin"), kOpenExisting, kSearchMode);
    OpenFile writer(os2("data.bin"), kOpenExisting, OPEN_SHARE_DENYNONE | OPEN_ACCESS_WRITEONLY);
    ASSERT_EQ(reader.rc, NO_ERROR);
    ASSERT_EQ(writer.rc, NO_ERROR);
    // Not 0 at the start, so the check after the refused write shows that the call itself cleared
    // the count.
    ULONG moved = 7;
    EXPECT_EQ(DosWrite(reader.handle, "x", 1, &moved), ERROR_ACCESS_DENIED);
    EXPECT_EQ(moved, 0u);
    char byte;
    EXPECT_EQ(DosRead(writer.handle, &byte, 1, &moved), ERROR_ACCESS_DENIED);
    EXPECT_EQ(support::readFile(drive / "data.bin"), "0123");
}

TEST_F(FileTest, ClosedAndUnknownHandlesAreInvalid) {
    support::writeFile(drive / "data.bin", "0123");
    HFILE handle = 0;
    ULONG action = 0;
    // Opened without OpenFile because the test closes the handle itself and then goes on using its
    // stale number.
    ASSERT_EQ(DosOpen(os2("data.bin").c_str(), &handle, &action, 0, FILE_NORMAL, kOpenExisting, kSearchMode, nullptr),
              NO_ERROR);
    EXPECT_GT(handle, 2u) << "never one of the standard handles";
    ASSERT_EQ(DosClose(handle), NO_ERROR);
    char byte;
    ULONG moved = 0;
    ULONGLONG position = 0;
    FILESTATUS3 status{};
    // The number just closed, two standard handles and the largest 32-bit value. The other
    // arguments are usable ones, so the handle is what each call has to object to.
    for (HFILE h : {handle, HFILE(0), HFILE(1), HFILE(0xFFFFFFFF)}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(DosClose(h), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosRead(h, &byte, 1, &moved), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosWrite(h, &byte, 1, &moved), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosSetFilePtr(h, 0, FILE_BEGIN, &position), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosResetBuffer(h), ERROR_INVALID_HANDLE);
        EXPECT_EQ(DosQueryFileInfo(h, FIL_STANDARD, &status, sizeof status), ERROR_INVALID_HANDLE);
    }
}

// A file handed over leaves the handles of the thread that opened it and is read on by the
// thread that takes it over, from where it stood, with its end known as before.
TEST_F(FileTest, AFileHandedToAnotherThreadIsReadThereFromWhereItStood) {
    support::writeFile(drive / "data.bin", "0123456789");
    HFILE handle = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpen(os2("data.bin").c_str(), &handle, &action, 0, FILE_NORMAL, kOpenExisting, kSearchMode, nullptr),
              NO_ERROR);
    APIRET rc = 1;
    // Takes three of the ten bytes, so the file is handed over at position 3 and seven bytes are
    // left for the other thread.
    EXPECT_EQ(readAll(handle, 3, rc), "012");
    PLXFILE ticket = nullptr;
    ASSERT_EQ(LxHandOverFile(handle, &ticket), NO_ERROR);
    char byte;
    ULONG moved = 0;
    EXPECT_EQ(DosRead(handle, &byte, 1, &moved), ERROR_INVALID_HANDLE) << "the handle left with the file";
    // The thread below still takes the file over with this ticket, so the refused call must leave
    // the variable as it was.
    EXPECT_EQ(LxHandOverFile(handle, &ticket), ERROR_INVALID_HANDLE);
    std::string there;
    APIRET readThere = 1;
    APIRET closedThere = 1;
    // The thread only stores its results, and the checks follow after join, when it has ended and
    // its writes can be read. If the takeover fails, it returns early: there stays empty and both
    // codes stay 1, so the expectations below fail.
    std::thread([&] {
        HFILE taken = 0;
        if (LxTakeOverFile(ticket, &taken) != NO_ERROR) return;
        there = readAll(taken, 4096, readThere);
        closedThere = DosClose(taken);
    }).join();
    EXPECT_EQ(there, "3456789");
    EXPECT_EQ(readThere, NO_ERROR);
    EXPECT_EQ(closedThere, NO_ERROR);
}

// A second handle keeps the file open after the first is closed, and after its name has gone.
TEST_F(FileTest, ASecondHandleKeepsTheFileOpenUntilBothAreClosed) {
    support::writeFile(drive / "data.bin", "0123");
    OpenFile file(os2("data.bin"), kOpenExisting, kSearchMode);
    ASSERT_EQ(file.rc, NO_ERROR);
    HFILE second = 0;
    // second holds 0 here. A duplicate is made only when the variable holds HFILE_NEW on entry,
    // which is why it is set again before the call that should succeed.
    EXPECT_EQ(DosDupHandle(file.handle, &second), ERROR_INVALID_PARAMETER) << "only a new handle";
    HFILE none = HFILE_NEW;
    EXPECT_EQ(DosDupHandle(0xFFFF, &none), ERROR_INVALID_HANDLE);
    second = HFILE_NEW;
    ASSERT_EQ(DosDupHandle(file.handle, &second), NO_ERROR);
    EXPECT_NE(second, file.handle);
    ASSERT_EQ(DosClose(file.handle), NO_ERROR);
    // Keeps the destructor of OpenFile from closing the same number a second time.
    file.handle = 0;
    // Removes the last name of the file. Its data stays until the last open descriptor goes, so
    // the second handle can still read all four bytes.
    ASSERT_EQ(::unlink((drive / "data.bin").c_str()), 0);
    APIRET rc = 1;
    EXPECT_EQ(readAll(second, 10, rc), "0123");
    EXPECT_EQ(rc, NO_ERROR);
    EXPECT_EQ(DosClose(second), NO_ERROR);
    EXPECT_EQ(DosClose(second), ERROR_INVALID_HANDLE);
}

// The status of an open file is the one its name gives, to the bit; sizes are 64-bit.
TEST_F(FileTest, TheStatusOfAHandleIsTheStatusOfItsName) {
    std::string name = drive / "big.bin";
    support::writeFile(name, "");
    // 5 << 30 is 5368709120, more than the 4294967296 values of 32 bits, so a size cut to 32 bits
    // would show up as 1 << 30. Extending with truncate writes no data.
    ASSERT_EQ(truncate(name.c_str(), 5LL << 30), 0);
    ASSERT_EQ(chmod(name.c_str(), 0444), 0);
    OpenFile file(os2("big.bin"), kOpenExisting, kSearchMode);
    ASSERT_EQ(file.rc, NO_ERROR);

    FILESTATUS3 byHandle{}, byName{};
    // Both structures get the same filler, so bytes that neither call sets compare equal in
    // memcmp, while a field that only one of them sets makes the comparison fail.
    std::memset(&byHandle, 0xAA, sizeof byHandle);
    std::memset(&byName, 0xAA, sizeof byName);
    ASSERT_EQ(DosQueryFileInfo(file.handle, FIL_STANDARD, &byHandle, sizeof byHandle), NO_ERROR);
    ASSERT_EQ(DosQueryPathInfo(os2("big.bin").c_str(), FIL_STANDARD, &byName, sizeof byName), NO_ERROR);
    EXPECT_EQ(byHandle.cbFile, 5ULL << 30);
    EXPECT_EQ(byHandle.attrFile & FILE_READONLY, FILE_READONLY);
    EXPECT_EQ(std::memcmp(&byHandle, &byName, sizeof byName), 0);

    ULONGLONG position = 0;
    ASSERT_EQ(DosSetFilePtr(file.handle, 0, FILE_END, &position), NO_ERROR);
    EXPECT_EQ(position, 5ULL << 30);
    // One byte less than the structure needs is already refused.
    EXPECT_EQ(DosQueryFileInfo(file.handle, FIL_STANDARD, &byHandle, sizeof byHandle - 1), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQueryFileInfo(file.handle, FIL_QUERYEASIZE, &byHandle, sizeof byHandle), ERROR_INVALID_LEVEL);
}

TEST_F(FileTest, TheLinkCountOfAnOpenFile) {
    support::writeFile(drive / "one", "x");
    OpenFile file(os2("one"), kOpenExisting, kSearchMode);
    ASSERT_EQ(file.rc, NO_ERROR);
    ULONG links = 0;
    ASSERT_EQ(LxQueryFileLinkCount(file.handle, &links), NO_ERROR);
    EXPECT_EQ(links, 1u);
    // The second name is made while the file is open, so the count must be asked of the file again
    // and not remembered from the open.
    ASSERT_EQ(link((drive / "one").c_str(), (drive / "two").c_str()), 0);
    ASSERT_EQ(LxQueryFileLinkCount(file.handle, &links), NO_ERROR);
    EXPECT_EQ(links, 2u);
}

TEST_F(FileTest, SizeGivenOnCreateAndReplace) {
    {
        // The inner scope closes the handle before the file is read back by name; the 100 bytes
        // asked for on create read as zeros.
        OpenFile file(os2("new.bin"), kCreateNew, kTruncateMode, 100);
        ASSERT_EQ(file.rc, NO_ERROR);
    }
    EXPECT_EQ(support::readFile(drive / "new.bin"), std::string(100, '\0'));
    {
        // The file holds 100 bytes from the step before; replacing it with size 3 must leave three
        // zero bytes.
        OpenFile file(os2("new.bin"), kReplaceExisting, kTruncateMode, 3);
        ASSERT_EQ(file.rc, NO_ERROR);
        EXPECT_EQ(file.action, FILE_TRUNCATED);
    }
    EXPECT_EQ(support::readFile(drive / "new.bin"), std::string(3, '\0'));
}

}  // namespace
