// A temporary directory mapped as drive C: (and more drives on request) for the layer in this
// process, with the working directory put back when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/os2.h"
#include "support/harness.h"

class DriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedCwd_ = cwd;
        map("C=" + drive.path());
    }
    void TearDown() override {
        ASSERT_EQ(chdir(savedCwd_.c_str()), 0);
        unsetenv("OS2_DRIVES");
    }
    void map(const std::string& drives) { setenv("OS2_DRIVES", drives.c_str(), 1); }
    void enter(const std::string& relative) {
        ASSERT_EQ(chdir((drive / relative).c_str()), 0) << relative;
    }

    support::TempDir drive;

private:
    std::string savedCwd_;
};
