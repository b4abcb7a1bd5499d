// A temporary directory mapped as drive C: for the layer in this process (and /dev as D:), and
// handles that are closed when a test ends.
#pragma once

#include <gtest/gtest.h>

#include "platform/os2.h"
#include "support/harness.h"
#include "support/mapped_drive.h"

#include <string>

class FileTest : public ::testing::Test {
protected:
    static std::string os2(const std::string& relative) { return "C:\\" + relative; }

    support::TempDir drive;

private:
    support::MappedDrives mapping_{"C=" + drive.path() + ";D=/dev"};
};

// An open handle, closed at the end of its scope.
struct OpenFile {
    APIRET rc = 0;
    HFILE handle = 0;
    ULONG action = 0;

    OpenFile(const std::string& path, ULONG flags, ULONG mode, ULONG size = 0) {
        rc = DosOpen(path.c_str(), &handle, &action, size, FILE_NORMAL, flags, mode, nullptr);
        if (rc != NO_ERROR) handle = 0;
    }
    ~OpenFile() {
        if (handle != 0) DosClose(handle);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

// The open actions and modes that the programs use.
inline constexpr ULONG kOpenExisting = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
inline constexpr ULONG kReplaceExisting = OPEN_ACTION_REPLACE_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
inline constexpr ULONG kCreateNew = OPEN_ACTION_FAIL_IF_EXISTS | OPEN_ACTION_CREATE_IF_NEW;
inline constexpr ULONG kSearchMode = OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE;
inline constexpr ULONG kOverwriteMode =
    OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_SEQUENTIAL | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_WRITEONLY;
inline constexpr ULONG kTruncateMode = OPEN_FLAGS_WRITE_THROUGH | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;
inline constexpr ULONG kEaMode = OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;
