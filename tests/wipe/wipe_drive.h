// In-process tests of the overwrite and rename-move on real files: drives C: and D: are
// directories of one temporary tree for the whole test program; every test works in a fresh
// directory of its own on C:, with C:\ as the working directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "nuko/core/state.h"
#include "support/harness.h"
#include "support/mapped_drive.h"

#include <optional>

namespace wipetest {

// The Linux directories behind C: and D:.
const std::string& driveC();
const std::string& driveD();

// Byte counters of this process from /proc/self/io.
struct IoCounters {
    long long wchar = 0;       // bytes handed to write calls
    long long syscw = 0;       // write calls
    long long writeBytes = 0;  // bytes this process made dirty for the storage
};
IoCounters ioCounters();

// A file's bytes made durable, so that the next write to them dirties clean pages again.
void syncFile(const std::string& path);

// Local calendar time of a file's last write and last access.
std::string localStamp(long long seconds);
std::string mtimeOf(const std::string& path);
std::string atimeOf(const std::string& path);

class WipeFiles : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A path below this test's directory, for Linux and for OS/2 ("C:\<test>\<relative>").
    std::string onDisk(const std::string& relative) const;
    std::string os2(const std::string& relative) const;

    // Sets TMP the way the directory processor does.
    void setTmp(const std::string& os2Directory);

    std::string testDir_;  // name of this test's directory under C:\ (no separators)
    std::optional<support::MappedDrives> mapping_;
};

}  // namespace wipetest
