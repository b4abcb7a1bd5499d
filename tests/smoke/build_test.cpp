#include <gtest/gtest.h>

#include "support/harness.h"

// The two programs are built and can be found where the tests look for them.
TEST(Build, ProgramsArePresent) {
    EXPECT_STRNE(support::kNuko, "");
    EXPECT_STRNE(support::kVeldrix, "");
}
